#!/usr/bin/env bash
# Builds core2d (and the benchmarks, so they keep compiling) with warnings as
# errors and runs every test.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/tools/setup.sh" cmake g++ make libgtest-dev libbenchmark-dev python3 python3-matplotlib python3-numpy \
  python3-scipy python3-pytest python3-dev pybind11-dev
cmake -S "$root" -B "$root/build-test" -DCMAKE_BUILD_TYPE=Release -DCORE2D_WERROR=ON -DCORE2D_BENCH=ON >/dev/null
cmake --build "$root/build-test" -j2
# The study tools (core2d.study, tests/python/test_study*.py) need these.
bash "$root/tools/setup.sh" python3-pandas python3-scipy python3-distributed python3-tqdm
cd "$root/build-test"
ctest --output-on-failure -j2
# The unit tests again with every test workspace on the two-lane sweeps, the
# path of a processor without AVX.
CORE2D_TEST_VECTORS=2 "$root/build-test/tests/core2d_tests" --gtest_brief=1

# The same build and suite with clang, warnings as errors.
bash "$root/tools/setup.sh" clang
clang="$root/build-clang"
CXX=clang++ cmake -S "$root" -B "$clang" -DCMAKE_BUILD_TYPE=Release -DCORE2D_WERROR=ON -DCORE2D_BENCH=ON >/dev/null
cmake --build "$clang" -j2
(cd "$clang" && ctest --output-on-failure -j2)

# The Python package core2d from the build tree, against the program built
# beside it (the system's interpreter, whose numpy and pytest are installed).
PYTHONPATH="$root/build-test/python" /usr/bin/python3 -m pytest -q -p no:cacheprovider "$root/tests/python"

# libFuzzer targets of fuzz/ (clang), each for a minute from the seed corpus:
# the free-form reader and the layout writer.  A crash, a sanitizer report, a
# failed check or a hang (10 s for one input) fails the run; the input that
# did it is left in build-fuzz/findings/.
bash "$root/tools/setup.sh" clang libclang-rt-14-dev
fuzz="$root/build-fuzz"
CXX=clang++ cmake -S "$root" -B "$fuzz" -DCMAKE_BUILD_TYPE=Release -DCORE2D_FUZZ=ON -DCORE2D_TESTS=OFF >/dev/null
cmake --build "$fuzz" -j2 --target free_form_fuzz layout_fuzz >"$fuzz/build.log" 2>&1 || { tail -50 "$fuzz/build.log"; exit 1; }
mkdir -p "$fuzz/findings"
for target in free_form layout; do
  mkdir -p "$fuzz/corpus-$target"
  if ! "$fuzz/fuzz/${target}_fuzz" -max_total_time=60 -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix="$fuzz/findings/$target-" "$fuzz/corpus-$target" "$root/fuzz/corpus/$target" \
      >"$fuzz/$target.log" 2>&1; then
    tail -60 "$fuzz/$target.log"
    echo "fuzz: ${target}_fuzz found a fault; its input is in $fuzz/findings/"
    exit 1
  fi
  echo "fuzz: ${target}_fuzz: $(grep -E '^Done [0-9]+ runs' "$fuzz/$target.log")"
done

# The whole suite again, built with AddressSanitizer and UndefinedBehaviorSanitizer
# (any report aborts the test that met it).  Warnings are not errors here: the
# instrumentation makes g++ warn falsely inside the standard library.
asan="$root/build-asan"
cmake -S "$root" -B "$asan" -DCMAKE_BUILD_TYPE=Debug -DCORE2D_SANITIZE=ON -DCORE2D_WERROR=OFF >/dev/null
cmake --build "$asan" -j2 >"$asan/build.log" 2>&1 || { tail -50 "$asan/build.log"; exit 1; }
cd "$asan"
ctest --output-on-failure -j2

# The browser page: the site built by tools/web.sh (emscripten) and tested in
# headless Chromium through Selenium.  Every tool must be there: a missing one
# fails the run rather than skipping the tests.
bash "$root/tools/setup.sh" emscripten nodejs chromium chromium-driver python3-selenium python3-pytest
command -v npm >/dev/null || bash "$root/tools/setup.sh" npm
for tool in em++ node npm chromium chromedriver; do
  command -v "$tool" >/dev/null || { echo "web tests: $tool is missing" >&2; exit 1; }
done
/usr/bin/python3 -c 'import selenium, pytest' || { echo "web tests: python3-selenium or python3-pytest is missing" >&2; exit 1; }
cd "$root"
/usr/bin/python3 -m pytest -q tests/web
