#!/usr/bin/python3
"""Writes python/core2d/_core2d.pyi, the types of the extension core2d._core2d,
with mypy's stubgen (Debian: mypy) from the built extension:

    PYTHONPATH=build/python /usr/bin/python3 tools/stubs.py           # rewrite the stub
    PYTHONPATH=build/python /usr/bin/python3 tools/stubs.py --check   # status 1 when it is stale

The package ships the stub with py.typed, so that mypy and editors see the
extension's types.  stubgen reads pybind11's signatures; where they say no
more than `object` this adds what the library knows:

- a Run's figures are typed by the library's table of results
  (_core2d.result_fields(): a real is float, a count int, a flag bool; a
  Jacobi figure is None for the other methods);
- a Run's arrays and outputs are typed below (RUN_MEMBERS);
- an argument pybind11 takes as any object (`handle`) is `object`.

stubgen also reads a property's docstring of the form "<type>: <text>" as its
type, and takes any words before a colon for one ("the Run attribute:
\"keff\""); here only a dotted name, with brackets, counts as a type.
"""
import argparse
import difflib
import pathlib
import re
import sys
import tempfile

import mypy.stubgen
import mypy.stubgenc

ROOT = pathlib.Path(__file__).resolve().parents[1]
STUB = ROOT / "python" / "core2d" / "_core2d.pyi"

# The members of Run that are not figures of the table of results.
RUN_MEMBERS = {
    "flux": "numpy.typing.NDArray[numpy.float64]",
    "material_class": "numpy.typing.NDArray[numpy.float64]",
    "x": "numpy.typing.NDArray[numpy.float64]",
    "y": "numpy.typing.NDArray[numpy.float64]",
    "inner_sweeps": "numpy.typing.NDArray[numpy.int64]",
    "outputs": "dict[str, bytes]",
    "_history": "dict[str, numpy.typing.NDArray[typing.Any]]",
    "_deck": "dict[str, typing.Any]",
}
FIGURE_TYPES = {"real": "float", "count": "int", "flag": "bool"}

_TYPE = re.compile(r"^([A-Za-z_][\w.]*(\[[\w., \[\]]*\])?): ")


def _prop_type_from_docstring(docstr):
    match = _TYPE.match(docstr or "")
    return match.group(1) if match else None


def run_types():
    """The type of each member of _core2d.Run."""
    from core2d import _core2d
    types = dict(RUN_MEMBERS)
    for f in _core2d.result_fields():
        if f.key not in types:
            types[f.key] = FIGURE_TYPES[f.kind] + (" | None" if f.group == "jacobi" else "")
    return types


def generate():
    """The stub's text, from the extension on the path."""
    mypy.stubgenc.infer_prop_type_from_docstring = _prop_type_from_docstring
    with tempfile.TemporaryDirectory() as out:
        options = mypy.stubgen.parse_options(["-m", "core2d._core2d", "-o", out, "--quiet"])
        mypy.stubgen.generate_stubs(options)
        text = (pathlib.Path(out) / "core2d" / "_core2d.pyi").read_text()
    types = run_types()
    lines, in_run, pending = text.splitlines(), False, set(types)
    for n, line in enumerate(lines):
        if line.startswith("class "):
            in_run = line.startswith("class Run:")
        member = re.match(r"^    def (\w+)\(self\) -> (.*): \.\.\.$", line)
        if in_run and member and member.group(1) in types:
            lines[n] = f"    def {member.group(1)}(self) -> {types[member.group(1)]}: ..."
            pending.discard(member.group(1))
        lines[n] = re.sub(r": handle\b", ": object", lines[n])
    if pending:
        sys.exit(f"stubs: Run has no member {', '.join(sorted(pending))}: update RUN_MEMBERS")
    untyped = [line.strip() for line in lines if re.search(r"-> object: \.\.\.$", line) and "def type(" not in line]
    if untyped:
        sys.exit("stubs: members typed only as object (add their types): " + "; ".join(untyped))
    # stubgen leaves out module attributes named like __version__.
    first_constant = next(n for n, line in enumerate(lines) if re.match(r"^[A-Z_]+: ", line))
    lines.insert(first_constant, "__version__: str")
    header = ["# The types of the extension core2d._core2d, written by tools/stubs.py (mypy's",
              "# stubgen); do not edit.", "import typing", "", "import numpy", "import numpy.typing"]
    return "\n".join(header + lines) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--check", action="store_true", help="compare with the stub in the tree instead of writing it")
    args = parser.parse_args()
    text = generate()
    if args.check:
        old = STUB.read_text() if STUB.exists() else ""
        if old != text:
            sys.stdout.writelines(difflib.unified_diff(old.splitlines(True), text.splitlines(True),
                                                       str(STUB), "generated"))
            sys.exit(f"stubs: {STUB.relative_to(ROOT)} is stale: run tools/stubs.py")
        return
    STUB.write_text(text)


if __name__ == "__main__":
    main()
