#!/usr/bin/env python3
"""Checks the layering of the C++ sources: every #include "..." of src/ and of
the front ends' C++ goes down the layers, never up.

  base < records < model < solvers < outer < report < driver

A file of one layer includes headers of its own layer and of those below it;
the solvers include no records either (they only compute: what they tell goes
out through solvers/inner_report.hpp).  The front ends (src/main.cpp, the
Python bindings and the page's module) include driver's headers only.  Prints
every include that breaks this and exits 1, or exits 0 with a line that says
how many were read.

usage: check_layers.py [SOURCE_ROOT]
"""
import pathlib
import re
import sys

LAYERS = ["base", "records", "model", "solvers", "outer", "report", "driver"]
# Layers below a layer that it may still not include.
NOT_BELOW = {"solvers": {"records"}}
FRONT_ENDS = ["src/main.cpp", "python/src/bindings.cpp", "web/src/core2d_web.cpp"]
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def layer_of(header):
    top = header.split("/", 1)[0]
    return top if top in LAYERS else None


def allowed(own, target):
    if target is None:
        return True  # not a header of src/ (a system or third-party one)
    if LAYERS.index(target) > LAYERS.index(own):
        return False
    return target not in NOT_BELOW.get(own, set())


def faults(root):
    found, files = [], 0
    src = root / "src"
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".hpp", ".cpp") or path.parent == src:
            continue
        files += 1
        own = path.relative_to(src).parts[0]
        if own not in LAYERS:
            found.append(f"{path.relative_to(root)}: in no layer ({', '.join(LAYERS)})")
            continue
        for header in INCLUDE.findall(path.read_text()):
            if not allowed(own, layer_of(header)):
                found.append(f"{path.relative_to(root)}: {own} includes {header} ({layer_of(header)})")
    for name in FRONT_ENDS:
        path = root / name
        if not path.exists():
            continue
        files += 1
        for header in INCLUDE.findall(path.read_text()):
            target = layer_of(header)
            if target is not None and target != "driver":
                found.append(f"{name}: a front end includes {header} ({target}); only driver's headers")
    return found, files


def main(argv):
    root = pathlib.Path(argv[1] if len(argv) > 1 else pathlib.Path(__file__).resolve().parents[1])
    found, files = faults(root)
    for line in found:
        print(line)
    if found:
        print(f"{len(found)} include(s) against the layers in {files} files")
        return 1
    print(f"layers hold: {files} files read")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
