#!/usr/bin/env python3
"""Fails, naming the texts, when a committed translation is not complete and current.

Runs lupdate over the sources into a scratch copy of translations/kestrow_<lang>.ts
(the committed file is left alone) and reports every text that lupdate finds
new, unfinished or gone (vanished or obsolete), and every translation that
drops or adds a placeholder (%1, %n) or a keyboard mnemonic (&). A complete,
current file comes back from lupdate unchanged.

Usage: check_ts.py <lupdate> <src folder> <file.ts>...
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

# The lupdate options the committed files are made with (HACKING.md).
LUPDATE_OPTIONS = ["-locations", "none", "-no-obsolete", "-source-language", "en"]


def messages(path):
    """(context, source) -> (translation type, [translated forms]) for every message."""
    result = {}
    for context in ET.parse(path).getroot().iter("context"):
        name = context.findtext("name")
        for message in context.iter("message"):
            source = message.findtext("source")
            translation = message.find("translation")
            kind = translation.get("type", "") if translation is not None else "missing"
            forms = [f.text or "" for f in translation.iter("numerusform")] if translation is not None else []
            if translation is not None and not forms:
                forms = [translation.text or ""]
            result[(name, source)] = (kind, forms)
    return result


def placeholders(text):
    return sorted(set(re.findall(r"%(?:n|L?\d+)", text)))


def mnemonics(text):
    return len(re.findall(r"&(?!&)", text.replace("&&", "")))


def check(lupdate, src, ts):
    problems = []
    with tempfile.TemporaryDirectory() as scratch:
        copy = os.path.join(scratch, os.path.basename(ts))
        shutil.copyfile(ts, copy)
        language = re.search(r"_([a-zA-Z_]+)\.ts$", ts).group(1)
        run = subprocess.run([lupdate, *LUPDATE_OPTIONS, "-target-language", language, src, "-ts", copy],
                             capture_output=True, text=True)
        if run.returncode != 0:
            return [f"lupdate failed: {run.stderr.strip()}"]
        for line in run.stderr.splitlines():
            # lupdate's own complaints (tr() in a class without Q_OBJECT, ...)
            if "warning" in line.lower() or "error" in line.lower():
                problems.append(f"lupdate: {line.strip()}")
        committed = messages(ts)
        updated = messages(copy)
    for key in sorted(set(committed) - set(updated)):
        problems.append(f"gone from the sources: [{key[0]}] {key[1]!r}")
    for key, (kind, forms) in sorted(updated.items()):
        context, source = key
        if key not in committed:
            problems.append(f"new, not in {os.path.basename(ts)}: [{context}] {source!r}")
            continue
        if kind in ("unfinished", "vanished", "obsolete", "missing") or not any(forms):
            problems.append(f"{kind or 'empty'}: [{context}] {source!r}")
            continue
        for form in forms:
            if not form:
                problems.append(f"empty plural form: [{context}] {source!r}")
            elif placeholders(form) != placeholders(source) and not ("%n" in source and placeholders(form) == [p for p in placeholders(source) if p != "%n"]):
                problems.append(f"placeholders {placeholders(form)} instead of {placeholders(source)}: [{context}] {source!r} -> {form!r}")
            elif mnemonics(form) != mnemonics(source):
                problems.append(f"keyboard mnemonics differ: [{context}] {source!r} -> {form!r}")
    return problems


def main():
    lupdate, src, *files = sys.argv[1:]
    problems = []
    for ts in files:
        problems += [f"{os.path.basename(ts)}: {p}" for p in check(lupdate, src, ts)]
    for p in problems:
        print(p)
    if problems:
        print(f"{len(problems)} problem(s): update the .ts with lupdate and translate the texts (HACKING.md)")
        return 1
    print(f"{', '.join(os.path.basename(f) for f in files)}: complete and current")
    return 0


if __name__ == "__main__":
    sys.exit(main())
