#!/usr/bin/env python3
"""Checks what every file of src/ includes against the layer table of CMakeLists.txt.

The table is read from the orvx_layer(<target> <folder> <linked>...) calls, the
same ones that build the layer libraries, so there is one table. A file of a
layer's folder may include headers of its own folder and of the layers it
links, directly or through them. A ui/ folder is the window layer of its
subsystem: its files may include every engine header, and the ui/ headers of
their own layer and of the layers below it; only the window registry
(core/ui/work_window_registry.cpp) includes the windows of every layer. No
engine file includes a ui/ header.

What a compiled file includes is what the compiler opened, read from the
dependency log of the Ninja build (`ninja -t deps`), so the spelling of an
include does not matter: "core/../sending/x.h", an absolute path, a macro, a
line continued with a backslash, a configured header that names a source, any
file extension. Each object built from src/ belongs to the layer of its target
(for the layer libraries) or of its source's folder (the windows and the
programs); every file under src/ it opened must be one that layer may include.
The log only says what a whole compile opened, so a header that no file of its
own layer compiles is read as text instead: each include resolved as the
compiler would, configured headers of the build folder followed, and an
include that cannot be read that way refused.

The check runs on a finished build: a source of src/ that was not compiled, or
changed since, is reported, since its log would be out of date.

Usage: check_includes.py <source folder> <build folder> <ninja>. Prints each
refused include as file: reason and exits 1 when there is one.
"""
import os
import re
import subprocess
import sys

REGISTRY = "core/ui/work_window_registry.cpp"


def layer_table(cmake_text):
    """(folder -> set of folders it may include, target -> folder)."""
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
    return table, target_folder


class Checker:
    def __init__(self, root, build):
        self.src = os.path.realpath(os.path.join(root, "src"))
        self.build = os.path.realpath(build)
        with open(os.path.join(root, "CMakeLists.txt"), encoding="utf-8") as f:
            self.table, self.target_folder = layer_table(f.read())
        self.faults = []

    def rel(self, real):
        """The path under src/ of a resolved file, or None."""
        if real.startswith(self.src + os.sep):
            return os.path.relpath(real, self.src).replace(os.sep, "/")
        return None

    @staticmethod
    def layer_of(rel):
        """(layer folder, in a ui/ folder) of a path under src/."""
        parts = rel.split("/")
        return parts[0], "ui" in parts[1:-1]

    def refusal(self, who, layer, in_ui, header):
        """Why a file of (layer, in_ui) may not include `header`, or None."""
        head, target_ui = self.layer_of(header)
        if head not in self.table:
            return f"src/{header} lies in '{head}', no layer of CMakeLists.txt"
        if not in_ui:
            if target_ui:
                return "an engine file includes a window header"
            if head not in self.table[layer]:
                return f"layer '{layer}' does not link layer '{head}'"
        elif target_ui and head not in self.table[layer] and who != REGISTRY:
            return (f"a window of '{layer}' includes a window of the higher layer "
                    f"'{head}'; reach it through the window registry")
        return None

    # -- what the compiler opened -------------------------------------------

    def read_deps(self, ninja):
        """object -> [target, its source, [logged paths], state] of the build.

        CMake names an object after its target and its source's path in the
        source folder (CMakeFiles/<target>.dir/src/core/x.cpp.o)."""
        run = subprocess.run([ninja, "-C", self.build, "-t", "deps"], capture_output=True,
                             text=True)
        if run.returncode != 0:
            sys.exit(f"{ninja} -t deps failed in {self.build}: {run.stderr.strip()}")
        objects, current = {}, None
        for line in run.stdout.splitlines():
            if not line.strip():
                continue
            if not line.startswith(" "):
                m = re.match(r"^(.*): #deps \d+, deps mtime \d+ \((\w+)\)$", line)
                current = None
                named = m and re.match(r"^CMakeFiles/([^/]+)\.dir/(.+)\.o$", m.group(1))
                if named:
                    current = [named.group(1), named.group(2), [], m.group(2)]
                    objects[m.group(1)] = current
                continue
            if current is not None:
                current[2].append(line.strip())
        return objects

    def opened_file(self, logged):
        """The file a path of the dependency log names, or None when none is there.

        The log holds paths with ".." taken out by their text, so one that went
        through a link and back up names a place that does not exist. The layer
        include folders (build/layers/<layer>) hold nothing but a link <layer> to
        src/<layer>, so a logged path under them is that path under src/."""
        path = os.path.normpath(os.path.join(self.build, logged))
        layers = os.path.join(self.build, "layers") + os.sep
        if path.startswith(layers):
            parts = path[len(layers):].split(os.sep)
            if len(parts) > 2:
                path = os.path.join(self.src, *parts[1:])
        return os.path.realpath(path) if os.path.exists(path) else None

    def check_compiled(self, ninja):
        """Checks every object of src/; returns (sources compiled, headers compiled
        by a file of their own layer)."""
        objects = self.read_deps(ninja)
        mtimes = {}

        def mtime(path):
            if path not in mtimes:
                try:
                    mtimes[path] = os.stat(path).st_mtime_ns
                except OSError:
                    mtimes[path] = None
            return mtimes[path]

        compiled, at_home = set(), set()
        for obj, (target, source, logged, state) in sorted(objects.items()):
            if not source.startswith("src/"):
                continue  # tests, benchmarks, generated sources
            source = source[len("src/"):]
            opened = [self.opened_file(p) for p in logged]
            compiled.add(source)
            built = mtime(os.path.join(self.build, obj))
            if (state != "VALID" or built is None or None in opened or
                    any((mtime(p) or 0) > built for p in opened)):
                self.faults.append(f"src/{source}: not built since it or a header changed; "
                                   "build before the check")
                continue
            if target in self.target_folder:
                layer, in_ui = self.target_folder[target], False
            else:
                layer, in_ui = self.layer_of(source)
            if layer not in self.table:
                self.faults.append(f"src/{source}: folder '{layer}' is no layer of "
                                   "CMakeLists.txt")
                continue
            for path in opened:
                header = self.rel(path)
                if header is None or header == source:
                    continue
                if self.layer_of(header) == (layer, in_ui):
                    at_home.add(header)
                why = self.refusal(source, layer, in_ui, header)
                if why:
                    self.faults.append(f"src/{source}: opened src/{header}: {why}")
        return compiled, at_home

    # -- headers read as text -----------------------------------------------

    INCLUDE = re.compile(r"^\s*#\s*include(?:_next)?\b\s*(.*)$")
    NAMED = re.compile(r'^([<"])([^">]+)[">]')

    def resolve(self, including, quote, name):
        """The file an include opens, as the compiler would find it, or None."""
        candidates = []
        if os.path.isabs(name):
            candidates.append(name)
        else:
            if quote == '"':
                candidates.append(os.path.join(os.path.dirname(including), name))
            candidates += [os.path.join(self.src, name), os.path.join(self.build, name)]
        for c in candidates:
            if os.path.isfile(c):
                return os.path.realpath(c)
        return None

    def scan_text(self, header, path, seen):
        """Checks the includes written in `path` as includes of src/`header`."""
        layer, in_ui = self.layer_of(header)
        try:
            with open(path, encoding="utf-8", errors="replace") as f:
                text = f.read()
        except OSError as e:
            self.faults.append(f"src/{header}: cannot be read: {e}")
            return
        text = re.sub(r"\\\r?\n", "", text)  # continued lines are one line
        for number, line in enumerate(text.splitlines(), 1):
            m = self.INCLUDE.match(line)
            if not m:
                continue
            where = f"src/{header}" if path.endswith(header) else f"src/{header} via {path}"
            named = self.NAMED.match(m.group(1))
            if not named:
                self.faults.append(f"{where}:{number}: #include {m.group(1).strip()}: an include "
                                   "the check cannot read; name the header from src/")
                continue
            quote, name = named.groups()
            opened = self.resolve(path, quote, name)
            if opened is None:
                continue  # a system or library header
            target = self.rel(opened)
            if target is None:
                if opened.startswith(self.build + os.sep) and opened not in seen:
                    seen.add(opened)
                    self.scan_text(header, opened, seen)  # a configured header
                continue
            why = self.refusal(header, layer, in_ui, target)
            if why:
                self.faults.append(f"{where}:{number}: #include {quote}{name}"
                                   f"{'>' if quote == '<' else quote}: {why}")

    def check(self, ninja):
        compiled, at_home = self.check_compiled(ninja)
        for dirpath, _, names in sorted(os.walk(self.src)):
            for name in sorted(names):
                path = os.path.join(dirpath, name)
                rel = self.rel(os.path.realpath(path))
                if rel is None:
                    continue
                layer, _ = self.layer_of(rel)
                if layer not in self.table:
                    self.faults.append(f"src/{rel}: folder '{layer}' is no layer of "
                                       "CMakeLists.txt")
                elif name.endswith(".cpp"):
                    if rel not in compiled:
                        self.faults.append(f"src/{rel}: not compiled by this build; "
                                           "build before the check")
                elif rel not in at_home:
                    self.scan_text(rel, path, set())
        return self.faults


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    root, build, ninja = sys.argv[1:]
    if not os.path.isfile(os.path.join(build, ".ninja_deps")):
        sys.exit(f"{build} holds no Ninja dependency log: build it with -G Ninja first")
    faults = sorted(set(Checker(root, build).check(ninja)))
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} fault(s) found by the include check")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
