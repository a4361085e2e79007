#!/usr/bin/env python3
"""Checks that every folder under src/ includes only itself and the folders
below it. Each line of LAYERS is a floor; a folder may include its own files
and those of any lower floor, never a folder of its own floor or above.

usage: check_layers.py SRC_DIR
       check_layers.py --self-test SRC_DIR
Prints each include that breaks the rule as FILE:LINE and exits 1; exits 0
when there is none. --self-test plants, in a scratch copy of SRC_DIR, each
include of PLANTED (one at a time) and exits 1 unless the check fails on
every one of them, naming the planted line, and passes on the copy as it is.
"""
import pathlib
import re
import shutil
import sys
import tempfile

# From the top floor down. burner, discread, isoburn, desktop and recording
# are the rooms of the disc recording layer: the design's face and reading
# discs back, the libisoburn engine under them, the desktop's udisks2 side
# the engine uses, and the disc-recording objects every room shares.
LAYERS = [
    ["app"],
    ["mainwindow", "photobackup", "about"],
    ["dialogs", "burnlist", "volumeindex"],
    ["burner", "discread", "settings"],
    ["isoburn"],
    ["desktop"],
    ["recording"],
    ["plist", "widgets"],
    ["base"],
]

# Includes the self-test plants, as (folder whose first .cpp gets it, the
# included header): each goes up a floor, or sideways on one.
PLANTED = [
    ("isoburn", "burner/ccdr.h"),  # the engine into the face
    ("isoburn", "discread/discreader.h"),  # the engine into reading back
    ("discread", "burner/diskrecordingmodule.h"),  # across one floor
    ("desktop", "isoburn/isoburndevice.h"),  # the desktop side into the engine
    ("recording", "desktop/udisksunmounter.h"),
    ("recording", "isoburn/isoburnworker.h"),
    ("recording", "burner/ccdr.h"),
    ("plist", "recording/drconstants.h"),
]

FLOOR = {folder: depth for depth, floor in enumerate(LAYERS) for folder in floor}
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"/]+)/[^"]+"')


def allowed(source: str, target: str) -> bool:
    return source == target or FLOOR[target] > FLOOR[source]


def check(src: pathlib.Path) -> tuple[list[str], int]:
    """The faults under src, and the number of folders looked at."""
    faults = []
    folders = sorted(p.name for p in src.iterdir() if p.is_dir())
    for folder in folders:
        if folder not in FLOOR:
            faults.append(f"{src / folder}: a folder that has no floor in the layer map (tests/layers/check_layers.py)")
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp") or not path.is_file():
            continue
        source = path.relative_to(src).parts[0]
        if source not in FLOOR:
            continue
        for number, line in enumerate(path.read_text(encoding="utf-8", errors="replace").splitlines(), start=1):
            match = INCLUDE.match(line)
            if not match:
                continue
            target = match.group(1)
            if target not in FLOOR:
                faults.append(f"{path}:{number}: includes \"{target}/\", a folder the layer map does not know")
            elif not allowed(source, target):
                faults.append(f"{path}:{number}: {source}/ may not include {target}/ (same floor or above)")
    return faults, len(folders)


def self_test(src: pathlib.Path) -> int:
    problems = []
    with tempfile.TemporaryDirectory() as scratch:
        copy = pathlib.Path(scratch) / "src"
        shutil.copytree(src, copy)
        faults, _ = check(copy)
        if faults:
            problems.append(f"the unchanged copy does not pass: {faults[0]}")
        for folder, header in PLANTED:
            target = sorted((copy / folder).glob("*.cpp"))[0]
            original = target.read_text(encoding="utf-8")
            target.write_text(original + f'#include "{header}"\n', encoding="utf-8")
            line = original.count("\n") + 1
            faults, _ = check(copy)
            target.write_text(original, encoding="utf-8")
            if not any(fault.startswith(f"{target}:{line}:") for fault in faults):
                problems.append(f"{folder}/ including {header} was not caught")
            else:
                print(f"caught: {folder}/ including {header}")
    for problem in problems:
        print(problem)
    if problems:
        return 1
    print(f"the check caught all {len(PLANTED)} planted includes")
    return 0


def main() -> int:
    if sys.argv[1] == "--self-test":
        return self_test(pathlib.Path(sys.argv[2]))
    faults, folders = check(pathlib.Path(sys.argv[1]))
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} include(s) against the layer map")
        return 1
    print(f"includes of {folders} folders follow the layer map")
    return 0


if __name__ == "__main__":
    sys.exit(main())
