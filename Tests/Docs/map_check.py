#!/usr/bin/python3
"""The architecture map says what the build checks: the floors in the build's order, the arrows up the
floors the build allows and no others, and the length limits of the map and the folder notes.

Run as: python3 map_check.py SOURCE_ROOT.
"""

import os
import re
import sys

MAP_LINES = 250
README_LINES = 80


def build_floors(cmake):
    """(floors top to bottom, each a list of folders; allowed arrows as (from, to)) from the build."""
    floors = re.search(r"set\(_floors\s+([^)]*)\)", cmake).group(1).split()
    arrows = re.search(r"set\(_arrows_up\s+([^)]*)\)", cmake).group(1).split()
    return ([floor.strip('"').split("|") for floor in floors],
            {tuple(arrow.split(">")) for arrow in arrows})


def map_floors(text):
    """The folders of the floors block of the map, top to bottom (main.cpp is on no floor)."""
    section = text[text.index("### The application's floors"):]
    block = section[section.index("```") + 3:]
    block = block[:block.index("```")]
    floors = []
    for line in block.splitlines():
        names = re.findall(r"^([A-Z][A-Za-z]+)/(?:,\s*([A-Z][A-Za-z]+)/)?", line)
        if names:
            floors.append([name for name in names[0] if name])
    return floors


def map_arrows(text):
    """The arrows the map's last section names: "A/ → B/ (…), → C/ (…)" names A→B and A→C."""
    section = text[text.index("## Arrows up the floors"):]
    count = re.search(r"^(\d+) of the (\d+) folder-to-folder include arrows", section, re.M)
    arrows = set()
    source = None
    for arrow, name in re.findall(r"(→\s*)?\b([A-Z][A-Za-z]+)/", section):
        if arrow:
            arrows.add((source, name))
        else:
            source = name
    return arrows, (int(count.group(1)) if count else None)


def main(root):
    failures = []
    with open(os.path.join(root, "Sources/TesselApp/CMakeLists.txt")) as f:
        floors, allowed = build_floors(f.read())
    path = os.path.join(root, "docs/ARCHITECTURE.md")
    with open(path) as f:
        text = f.read()
    if text.count("\n") > MAP_LINES:
        failures.append(f"the map has {text.count(chr(10))} lines, more than {MAP_LINES}")
    if map_floors(text) != floors:
        failures.append(f"the map's floors {map_floors(text)} are not the build's {floors}")
    named, count = map_arrows(text)
    if named != allowed:
        failures.append(f"the map names arrows the build does not allow: {sorted(named - allowed)}; "
                        f"the build allows arrows the map does not name: {sorted(allowed - named)}")
    if count != len(allowed):
        failures.append(f"the map counts {count} arrows up, the build allows {len(allowed)}")
    for floor in floors:
        for folder in floor:
            readme = os.path.join(root, "Sources/TesselApp", folder, "README.md")
            if not os.path.isfile(readme):
                failures.append(f"{folder}/ has no README.md")
                continue
            with open(readme) as f:
                lines = f.read().count("\n")
            if lines > README_LINES:
                failures.append(f"{folder}/README.md has {lines} lines, more than {README_LINES}")
    for failure in failures:
        print("map_check: " + failure, file=sys.stderr)
    if failures:
        sys.exit(1)
    print("map_check: the map agrees with the build")


if __name__ == "__main__":
    main(sys.argv[1])
