#!/usr/bin/env python3
"""Fails, naming file and line, when a text the user reads bypasses translation.

Looks at the calls that put a text on the screen (the usual Qt text setters,
the constructors of labelled controls, message boxes, the program's own
message and warning functions and control-making helpers) and reports every
string literal passed to them directly, i.e. not inside tr(),
QCoreApplication::translate() or another call. Deliberate exceptions (a
product name, values that are stored as well as shown) are listed with their
reason in untranslated-allowed.txt beside this script.

Usage: check_literals.py <src folder> [allow-list]
"""

import os
import re
import sys

# Every argument of these calls is a text the user reads (or an object that is
# not a literal: a parent, a rectangle, a role).
TEXT_CALLS = [
    "setText", "setWindowTitle", "setToolTip", "setStatusTip", "setWhatsThis",
    "setPlaceholderText", "setAccessibleName", "setAccessibleDescription",
    "setTitle", "setLabelText", "setInformativeText", "setDetailedText",
    "setHeaderLabels", "setHorizontalHeaderLabels", "setVerticalHeaderLabels",
    "setTabText", "setItemText", "setWindowIconText", "setFormat", "setSuffix", "setPrefix",
    "setSpecialValueText", "setApplicationDescription",
    "addItem", "addItems", "insertItem", "addTab", "insertTab", "addAction", "addMenu", "addButton",
    "QLabel", "QPushButton", "QCheckBox", "QRadioButton", "QGroupBox", "QToolButton",
    "QAction", "QMenu", "QCommandLineOption",
    "information", "warning", "critical", "question", "about",
    "getExistingDirectory", "getOpenFileName", "getOpenFileNames", "getSaveFileName",
    "show",  # UserMessage::show, and the dialogs' show(field, text) helpers
    "ShowWarningDialog", "SetStatus", "twoLinesCentred",
]
# The program's helpers that make a control from an object name and a text:
# the 1-based position of the argument the user reads.
HELPER_TEXT_ARGUMENT = {
    "makeBevel": 2,
    "makeRememberedBox": 2,
    "label": 4,
    "line": 1,  # the disc picture's lines
}
# Arguments that are keys, not texts, in calls of TEXT_CALLS: skipped when the
# call is one of these (name, 1-based argument).
KEY_ARGUMENTS = {
    ("ShowWarningDialog", 2), ("ShowWarningDialog", 3), ("ShowWarningDialog", 4),
    ("QCommandLineOption", 1),
}

LITERAL = re.compile(r'^\s*(QStringLiteral\s*\(\s*"|QLatin1String\s*\(\s*"|QLatin1StringView\s*\(\s*"|u"|u8"|"|QString::fromLatin1\s*\(\s*"|QString::fromUtf8\s*\(\s*"|QString\s*\(\s*")')
CALL = re.compile(r'\b(' + '|'.join(sorted(set(TEXT_CALLS) | set(HELPER_TEXT_ARGUMENT), key=len, reverse=True)) + r')\s*\(')


def strip_comments(text):
    """Blanks comments, keeping string literals and line numbers."""
    out = []
    i = 0
    n = len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            out.append(" " * (j - i))
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append("".join(ch if ch == "\n" else " " for ch in text[i:j]))
            i = j
        elif c == '"' or c == "'":
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            out.append(text[i:j + 1])
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


def past_quoted(text, i):
    """The index just past the quoted literal (string or character) that starts at i."""
    quote = text[i]
    j = i + 1
    while j < len(text) and text[j] != quote:
        j += 2 if text[j] == "\\" else 1
    return j + 1


def arguments(text, start):
    """The top-level arguments of the call whose "(" is at start: (offset, text) pairs."""
    depth = 0
    args = []
    begin = start + 1
    i = start
    n = len(text)
    while i < n:
        c = text[i]
        if c == '"' or c == "'":
            i = past_quoted(text, i)
            continue
        if c in "([{":
            depth += 1
        elif c in ")]}":
            depth -= 1
            if depth == 0:
                args.append((begin, text[begin:i]))
                return args
        elif c == "," and depth == 1:
            args.append((begin, text[begin:i]))
            begin = i + 1
        i += 1
    return args


def branches(arg):
    """The argument and, for a conditional expression, its two branches (top level only)."""
    pieces = [arg]
    depth = 0
    i = 0
    n = len(arg)
    question = -1
    while i < n:
        c = arg[i]
        if c == '"' or c == "'":
            i = past_quoted(arg, i)
            continue
        if c in "([{":
            depth += 1
        elif c in ")]}":
            depth -= 1
        elif depth == 0 and c == "?" and question < 0:
            question = i
        elif depth == 0 and c == ":" and question >= 0 and arg[i - 1] != ":" and (i + 1 >= n or arg[i + 1] != ":"):
            pieces += [arg[question + 1:i], arg[i + 1:]]
            break
        i += 1
    return pieces


def literal_text(arg):
    m = re.search(r'"((?:[^"\\]|\\.)*)"', arg)
    return m.group(1) if m else ""


def scan(path, text, allowed):
    found = []
    code = strip_comments(text)
    for m in CALL.finditer(code):
        name = m.group(1)
        before = code[max(0, m.start() - 20):m.start()]
        if re.search(r'(tr|translate|QT_TR_NOOP|QT_TRANSLATE_NOOP)\s*\($', before):
            continue
        args = arguments(code, m.end() - 1)
        for index, (offset, arg) in enumerate(args, start=1):
            if name in HELPER_TEXT_ARGUMENT and index != HELPER_TEXT_ARGUMENT[name]:
                continue
            if (name, index) in KEY_ARGUMENTS:
                continue
            # The argument itself, or a branch of a conditional expression
            # ("a ? QStringLiteral(...) : ...").
            for piece in branches(arg):
                if not LITERAL.match(piece):
                    continue
                literal = literal_text(piece)
                if not re.search(r"[A-Za-z]", literal):
                    continue  # punctuation, numbers, separators
                if (path, literal) in allowed:
                    continue
                line = code.count("\n", 0, offset) + 1
                found.append(f'{path}:{line}: "{literal}" is shown by {name}() without tr()')
    return found


def main():
    src = sys.argv[1]
    allow_file = sys.argv[2] if len(sys.argv) > 2 else os.path.join(os.path.dirname(__file__), "untranslated-allowed.txt")
    allowed = set()
    with open(allow_file, encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if line:
                path, _, literal = line.partition("|")
                allowed.add((path.strip(), literal.strip()))
    problems = []
    for root, _dirs, files in os.walk(src):
        for name in sorted(files):
            if not name.endswith((".cpp", ".h")):
                continue
            full = os.path.join(root, name)
            rel = os.path.relpath(full, src)
            with open(full, encoding="utf-8") as f:
                problems += scan(rel, f.read(), allowed)
    for p in problems:
        print(p)
    if problems:
        print(f"{len(problems)} text(s) the user reads bypass translation: wrap them in tr() or "
              "QCoreApplication::translate(), or list a deliberate exception in untranslated-allowed.txt")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
