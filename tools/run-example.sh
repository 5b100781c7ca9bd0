#!/usr/bin/env bash
# Builds core2d and its Python package (build/python, for /usr/bin/python3)
# and runs core2d on an example deck in a scratch directory, which it names;
# core.out, core.pla and core.txt are left there.
# Usage: tools/run-example.sh [DECK]   (default: examples/small-core.dat)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
deck=${1:-$root/examples/small-core.dat}
bash "$root/tools/setup.sh" cmake g++ make pybind11-dev python3-dev python3-numpy
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release -DCORE2D_TESTS=OFF >/dev/null
cmake --build "$root/build" -j2 --target core2d _core2d >/dev/null
scratch=$(mktemp -d /tmp/core2d-run.XXXXXX)
cp "$deck" "$scratch/core.dat"
cd "$scratch"
echo 1 | "$root/build/core2d"
echo
echo "Run directory: $scratch (core.dat, core.out, core.pla, core.txt)"
