#!/usr/bin/env bash
# The researcher's install: a virtual environment on Debian's python3 that
# sees the system's numpy, pandas..., `pip install .` of the source tree
# (no package index), then the programs and the package used from there in a
# directory outside the tree, `pip show`, a wheel, a type check of a small
# typed use, and `pip uninstall`.
#   tests/install/check.sh SOURCE_DIR
# Needs python3-venv, python3-pip, mypy and what the build needs (cmake, g++,
# pybind11-dev, python3-dev); the CMake build directory build-wheel/ in the
# tree is kept between runs.
set -euo pipefail
root=$(cd "$1" && pwd)
work=$(mktemp -d /tmp/core2d-install.XXXXXX)
trap 'rm -rf "$work"' EXIT
venv="$work/venv"
fail() { echo "install check: $*" >&2; exit 1; }

/usr/bin/python3 -m venv --system-site-packages "$venv"
pip=("$venv/bin/pip" --disable-pip-version-check --no-cache-dir)
"${pip[@]}" install -q --no-build-isolation --no-index "$root"

# Every front end answers from the venv, with one version.
cd "$work"
for tool in core2d core2d-study core2d-plot; do
  [ "$(command -v "$venv/bin/$tool")" = "$venv/bin/$tool" ] || fail "$tool is not in $venv/bin"
done
version=$("$venv/bin/core2d" --version)
version=${version#core2d }
"$venv/bin/python" - "$version" "$venv" <<'EOF'
import importlib.metadata, pathlib, sys
import core2d
version, venv = sys.argv[1], pathlib.Path(sys.argv[2])
assert core2d.__version__ == version, (core2d.__version__, version)
assert importlib.metadata.version("core2d") == version, importlib.metadata.version("core2d")
assert pathlib.Path(core2d.__file__).is_relative_to(venv), core2d.__file__
EOF
"${pip[@]}" show core2d | grep -x "Version: $version" >/dev/null || fail "pip show does not give version $version"

# A run, its pictures and a small study, from a directory outside the tree.
cp "$root/examples/small-core.dat" core.dat
echo 0 | "$venv/bin/core2d" >/dev/null
"$venv/bin/core2d-plot" -o plots . >/dev/null
[ -s plots/flux-map.png ] || fail "core2d-plot drew no flux map"
"$venv/bin/core2d-study" --help >/dev/null
"$venv/bin/core2d-study" scan core.dat rcore=38,40 --jobs 1 -o scan.csv
"$venv/bin/python" - "$version" <<'EOF'
import sys
import core2d
from core2d import study
# The table of -o, read back past its provenance line.
table = study.read_table("scan.csv")
assert table.attrs["core2d_version"] == sys.argv[1], table.attrs
assert list(table["rcore"]) == [38.0, 40.0], table
deck = core2d.Deck.read("core.dat")
assert table["keff"].iloc[1] == core2d.run(deck.replace(rcore=40.0)).keff
EOF

# A typed use of the package checks against the extension's stubs; a wrong
# type must be found.
cat >typed_use.py <<'EOF'
import numpy
import numpy.typing
import core2d

run: core2d.Run = core2d.run("core.dat")
keff: float = run.keff
omega: float | None = run.optimal_omega
flux: numpy.typing.NDArray[numpy.float64] = run.flux
version: str = core2d.__version__
EOF
mypy_run() { mypy --python-executable "$venv/bin/python" --cache-dir "$work/mypy-cache" --no-error-summary "$@"; }
mypy_run typed_use.py || fail "mypy finds faults in a correct typed use"
echo 'wrong: str = run.keff' >>typed_use.py
if mypy_run typed_use.py >mypy.txt; then fail "mypy accepts a str taken from run.keff: the stubs are not seen"; fi
grep -q 'Incompatible types in assignment (expression has type "float", variable has type "str")' mypy.txt ||
  { cat mypy.txt; fail "mypy did not find the wrong type"; }

# A wheel, with the package's types and the programs.
"${pip[@]}" wheel -q --no-build-isolation --no-index --no-deps -w wheels "$root"
wheel=$(echo wheels/core2d-"$version"-cp3*.whl)
[ -f "$wheel" ] || fail "no wheel core2d-$version in wheels/: $(ls wheels)"
"$venv/bin/python" - "$wheel" "$version" <<'EOF'
import sys, zipfile
names = set(zipfile.ZipFile(sys.argv[1]).namelist())
data = f"core2d-{sys.argv[2]}.data"
for name in ("core2d/__init__.py", "core2d/py.typed", "core2d/_core2d.pyi", f"{data}/scripts/core2d",
             f"{data}/scripts/core2d-study", f"{data}/scripts/core2d-plot", f"{data}/data/share/man/man1/core2d.1"):
    assert name in names, name
assert any(n.startswith("core2d/_core2d.") and n.endswith(".so") for n in names), names
EOF

# Uninstalled, nothing of it is left.
"${pip[@]}" uninstall -q -y core2d
for path in bin/core2d bin/core2d-study bin/core2d-plot share/man/man1/core2d.1; do
  [ ! -e "$venv/$path" ] || fail "pip uninstall left $path"
done
if "$venv/bin/python" -c 'import core2d' 2>/dev/null; then fail "core2d still imports after pip uninstall"; fi
echo "install check: core2d $version installed, used, packed as a wheel and uninstalled"
