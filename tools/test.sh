#!/usr/bin/env bash
# Builds core2d with warnings as errors and runs every test.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/tools/setup.sh" cmake g++ make libgtest-dev libbenchmark-dev python3 python3-matplotlib python3-numpy
cmake -S "$root" -B "$root/build-test" -DCMAKE_BUILD_TYPE=Release -DCORE2D_WERROR=ON >/dev/null
cmake --build "$root/build-test" -j2
cd "$root/build-test"
ctest --output-on-failure -j2
