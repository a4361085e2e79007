#!/usr/bin/env python3
"""Checks that every folder under src/ includes only itself and the folders
below it. Each line of LAYERS is a floor; a folder may include its own files
and those of any lower floor, never a folder of its own floor or above.

usage: check_layers.py SRC_DIR
Prints each include that breaks the rule as FILE:LINE and exits 1; exits 0
when there is none.
"""
import pathlib
import re
import sys

# From the top floor down.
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

FLOOR = {folder: depth for depth, floor in enumerate(LAYERS) for folder in floor}
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"/]+)/[^"]+"')


def allowed(source: str, target: str) -> bool:
    return source == target or FLOOR[target] > FLOOR[source]


def main() -> int:
    src = pathlib.Path(sys.argv[1])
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
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} include(s) against the layer map")
        return 1
    print(f"includes of {len(folders)} folders follow the layer map")
    return 0


if __name__ == "__main__":
    sys.exit(main())
