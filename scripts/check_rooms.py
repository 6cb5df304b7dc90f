#!/usr/bin/python3
"""Fails on an include that points up the house: a room may include only rooms below it.

    scripts/check_rooms.py [ROOT]

The order, from the bottom: base/ and the public header (include/zantro/), entropy/, the
rooms of codec/ in the order of codec/README.md's map read from its last row up, imageio/,
then the product's front ends (app/, python/, desktop/, web/), each above all of those and
none above another; then the test side: tests/support/, fuzz/, and the tests, benchmarks and
examples. The product never includes the test side. Prints every arrow up with its file and
line and exits 1; prints the room graph and exits 0 when there is none.
"""

import os
import re
import sys

SOURCE_ENDINGS = (".h", ".hpp", ".c", ".cc", ".cpp")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
# A row of codec/README.md's map: its first cell names the room.
MAP_ROW = re.compile(r"^\|\s*(.+?)\s*\|")
FRONT_ENDS = ("app", "python", "desktop", "web")
TEST_SIDE = (("tests/support",), ("fuzz",), ("tests", "bench", "examples"))


def codec_rooms(root):
    """codec/'s rooms from the top down, as codec/README.md's map lists them."""
    rooms = []
    with open(os.path.join(root, "codec", "README.md"), encoding="utf-8") as readme:
        for line in readme:
            match = MAP_ROW.match(line)
            if not match or set(match.group(1)) <= set("-| ") or match.group(1) == "Where":
                continue
            cell = match.group(1)
            if cell.startswith("top level"):
                rooms.append("codec/shared")
            elif "`api" in cell:
                rooms.append("codec/api")
            else:
                folder = re.match(r"`([a-z_]+)/`", cell)
                if folder:
                    rooms.append("codec/" + folder.group(1))
    return rooms


def levels(root):
    """Room -> level; a room may include only rooms of a lower level."""
    order = [("base", "include"), ("entropy",)]
    order += [(room,) for room in reversed(codec_rooms(root))]
    order += [("imageio",), FRONT_ENDS]
    order += list(TEST_SIDE)
    return {room: level for level, rooms in enumerate(order) for room in rooms}


def room_of(path, codec_folders):
    parts = path.split("/")
    if parts[0] == "codec":
        if len(parts) == 2:
            return "codec/api" if parts[1].startswith("api") else "codec/shared"
        return "codec/" + parts[1] if parts[1] in codec_folders else None
    if parts[:2] == ["tests", "support"]:
        return "tests/support"
    return parts[0]


def resolve(root, including, name):
    """The repository path an include names, or None for one outside the repository."""
    if name.startswith("zantro/"):
        name = "include/" + name
    for base in ("", os.path.dirname(including), "tests"):
        candidate = os.path.normpath(os.path.join(base, name))
        if os.path.isfile(os.path.join(root, candidate)):
            return candidate
    return None


def sources(root, rooms):
    for top in sorted({room.split("/")[0] for room in rooms}):
        for folder, dirs, files in os.walk(os.path.join(root, top)):
            dirs[:] = sorted(d for d in dirs if d != "build" and not d.startswith("."))
            for name in sorted(files):
                if name.endswith(SOURCE_ENDINGS):
                    yield os.path.relpath(os.path.join(folder, name), root)


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else
                           os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    level = levels(root)
    codec_folders = {room.split("/")[1] for room in level if room.startswith("codec/")}
    arrows_up = []
    graph = {}
    for path in sources(root, level):
        source_room = room_of(path, codec_folders)
        if source_room not in level:
            continue
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as text:
            for number, line in enumerate(text, 1):
                match = INCLUDE.match(line)
                target = match and resolve(root, path, match.group(1))
                if not target:
                    continue
                target_room = room_of(target, codec_folders)
                if target_room not in level or target_room == source_room:
                    if target_room is None:
                        arrows_up.append(f"{path}:{number}: includes {target}, in no room of the map")
                    continue
                graph.setdefault(source_room, set()).add(target_room)
                if level[target_room] >= level[source_room]:
                    arrows_up.append(f"{path}:{number}: {source_room} includes {target} "
                                     f"({target_room}), which is not below it")
    if arrows_up:
        print("check_rooms: includes that point up or sideways:", file=sys.stderr)
        for arrow in arrows_up:
            print("  " + arrow, file=sys.stderr)
        return 1
    for room in sorted(graph, key=lambda r: (level[r], r)):
        print(f"{room} -> " + ", ".join(sorted(graph[room], key=lambda r: (level[r], r))))
    return 0


if __name__ == "__main__":
    sys.exit(main())
