#!/usr/bin/env bash
# The Debian package as a user gets it: installed with apt-get (which brings
# in what it declares it needs), then run from the installed paths alone, in
# a scratch folder, with an environment that holds no build tree: the
# README's example (small-core.dat answered 1) against the expected outputs of
# tests/e2e/golden, the same deck run by the Python package, core2d-study and
# core2d-plot on that run, the manual page; then removed, leaving none of its
# files behind.
# usage: tests/install/deb.sh core2d_<version>_<arch>.deb
# Needs root (or sudo) and a machine where core2d is not installed yet: the
# check would replace that installation and then remove it.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
deb=$(realpath "${1:?usage: tests/install/deb.sh PACKAGE.deb}")
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
apt_get() { $SUDO env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 -y -qq "$@"; }

if dpkg-query -W -f='${Status}' core2d 2>/dev/null | grep -q 'install ok installed' || [ -e /usr/bin/core2d ]; then
  echo "deb check: core2d is installed on this machine already; remove it first (apt-get remove core2d)" >&2
  exit 1
fi
scratch=$(mktemp -d /tmp/core2d-deb.XXXXXX)
installed=0
cleanup() {
  if [ "$installed" -eq 1 ]; then apt_get purge core2d >/dev/null 2>&1 || true; fi
  rm -rf "$scratch"
}
trap cleanup EXIT
fail() { echo "deb check: FAIL: $*" >&2; exit 1; }

# apt-get wants a path with a slash to take the argument as a file.
apt_get install "$deb" >/dev/null </dev/null
installed=1
echo "deb check: installed $(dpkg-query -W -f='${Package} ${Version}' core2d)"

# A clean environment: the system's PATH, no PYTHONPATH, a home of its own,
# and the scratch folder as the working directory.
clean() { (cd "$scratch/run" && env -i PATH=/usr/bin:/bin HOME="$scratch" LANG=C.UTF-8 "$@"); }
mkdir -p "$scratch/run"
[ "$(command -v core2d)" = /usr/bin/core2d ] || fail "core2d is not /usr/bin/core2d"
examples=/usr/share/doc/core2d/examples
[ -f "$examples/small-core.dat" ] || fail "no $examples/small-core.dat"
cp "$examples/small-core.dat" "$scratch/run/core.dat"
printf '1\n' | clean core2d >"$scratch/run/console" || fail "core2d ended with status $?"
golden="$root/tests/e2e/golden/small-jacobi"
for f in console core.out core.pla core.txt; do
  sed 's/Processing time = .\{7\} s/Processing time = MASKED s/' "$scratch/run/$f" | cmp -s - "$golden/$f" ||
    fail "the installed core2d's $f differs from tests/e2e/golden/small-jacobi/$f"
done
echo "deb check: the README's example, run by /usr/bin/core2d: every output as expected"

# The Python package of the system's interpreter, on the same deck.
clean /usr/bin/python3 -I - "$examples/small-core.dat" "$golden/core.out" <<'PY' || fail "the Python run"
import sys, core2d
assert core2d.__file__.startswith("/usr/lib/python3/dist-packages/core2d/"), core2d.__file__
run = core2d.run(sys.argv[1])
final = [line for line in open(sys.argv[2], encoding="ascii") if "Iteration number" in line]
assert f"Keff = {run.keff:12.9f}" in final[0], (run.keff, final)
print(f"deb check: core2d.run from {core2d.__file__}: KEFF {run.keff:.9f}, as core.out has it")
PY

# The program and the package are one build, of the package's version.
package_version=$(dpkg-query -W -f='${Version}' core2d)
program_version=$(clean core2d --version)
case $program_version in
  "core2d $package_version" | "core2d $package_version+"*) ;;
  *) fail "core2d --version says \"$program_version\" in the package of version $package_version" ;;
esac
python_version=$(clean /usr/bin/python3 -I -c 'import core2d; print(core2d.__version__)')
[ "core2d $python_version" = "$program_version" ] ||
  fail "core2d.__version__ is $python_version, core2d --version says \"$program_version\""
echo "deb check: $program_version, the Python package's version the same"

clean core2d-study --help >/dev/null || fail "core2d-study --help"
clean core2d-plot "$scratch/run" -o "$scratch/plots" >/dev/null || fail "core2d-plot on the run"
ls "$scratch/plots"/*.png >/dev/null 2>&1 || fail "core2d-plot drew no PNG"
[ -f /usr/share/man/man1/core2d.1 ] || fail "no manual page"
echo "deb check: core2d-study --help, core2d-plot ($(ls "$scratch/plots" | wc -l) images), the manual page"

apt_get purge core2d >/dev/null </dev/null
installed=0
for p in /usr/bin/core2d /usr/bin/core2d-study /usr/bin/core2d-plot /usr/lib/python3/dist-packages/core2d \
         /usr/share/doc/core2d /usr/share/man/man1/core2d.1; do
  [ ! -e "$p" ] || fail "$p is left after the package's removal"
done
echo "deb check: removed, nothing left"
echo "deb check: passed"
