#!/usr/bin/env python3
"""Checks every #include of src/ against the layer table of CMakeLists.txt.

The table is read from the orvx_layer(<target> <folder> <linked>...) calls, the
same ones that build the layer libraries, so there is one table. A file of a
layer's folder may include headers of its own folder and of the layers it
links, directly or through them. A ui/ folder is the Qt layer: its files may
include every engine header, and the ui/ headers of their own layer and of the
layers below it; only the window registry (core/ui/work_window_registry.cpp)
includes the windows of every layer. No engine file includes a ui/ header. An
include is written from src/ ("core/settings.h"): a relative one ("../x.h",
"./x.h", or a bare name) escapes the check and is refused.

Usage: check_includes.py <source folder>. Prints each refused include as
file:line: reason and exits 1 when there is one.
"""
import os
import re
import sys

REGISTRY = "core/ui/work_window_registry.cpp"


def layer_table(cmake_text):
    """folder -> set of folders it may include (itself and what it links)."""
    target_folder, links = {}, {}
    for m in re.finditer(r"^\s*orvx_layer\(([^)]*)\)", cmake_text, re.M):
        words = m.group(1).split()
        target_folder[words[0]] = words[1]
        links[words[1]] = words[2:]
    table = {}

    def reach(folder):
        if folder not in table:
            seen = {folder}
            for target in links[folder]:
                if target in target_folder:
                    seen |= reach(target_folder[target])
            table[folder] = seen
        return table[folder]

    for folder in links:
        reach(folder)
    return table


def main():
    root = sys.argv[1]
    with open(os.path.join(root, "CMakeLists.txt"), encoding="utf-8") as f:
        table = layer_table(f.read())
    src = os.path.join(root, "src")
    include = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]')
    faults = []
    for dirpath, _, names in sorted(os.walk(src)):
        for name in sorted(names):
            if not name.endswith((".h", ".cpp")):
                continue
            path = os.path.join(dirpath, name)
            rel = os.path.relpath(path, src).replace(os.sep, "/")
            parts = rel.split("/")
            layer, in_ui = parts[0], "ui" in parts[1:-1]
            if layer not in table:
                faults.append(f"src/{rel}:1: folder '{layer}' is no layer of CMakeLists.txt")
                continue
            with open(path, encoding="utf-8") as f:
                lines = f.readlines()
            for number, line in enumerate(lines, 1):
                m = include.match(line)
                if not m:
                    continue
                quote, target = m.groups()
                head = target.split("/")[0]
                close = '"' if quote == '"' else ">"
                where = f"src/{rel}:{number}: #include {quote}{target}{close}"
                if quote == "<" and head not in table:
                    continue  # a system or library header
                if target.startswith(".") or "/" not in target or head not in table:
                    faults.append(f"{where}: relative include; name the header from src/")
                    continue
                target_ui = "ui" in target.split("/")[1:-1]
                if not in_ui:
                    if target_ui:
                        faults.append(f"{where}: an engine file includes a window header")
                    elif head not in table[layer]:
                        faults.append(f"{where}: layer '{layer}' does not link layer '{head}'")
                elif target_ui and head not in table[layer] and rel != REGISTRY:
                    faults.append(f"{where}: a window of '{layer}' includes a window of "
                                  f"the higher layer '{head}'; reach it through the window "
                                  "registry")
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} include(s) break the layer rule")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
