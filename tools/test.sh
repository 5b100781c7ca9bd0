#!/usr/bin/env bash
# Builds core2d (and the benchmarks, so they keep compiling) with warnings as
# errors and runs every test, stage after stage; `tools/test.sh STAGE` runs
# one stage, `tools/test.sh --help` lists them.  Each stage installs what it
# needs, so any stage runs alone on a fresh machine.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

stages=(quick python fifth install clang fuzz sanitize web release)

usage() {
  cat <<'EOF'
usage: tools/test.sh [STAGE...]
Runs the stages named, or without a stage every stage in this order:
  quick     the g++ build, ctest (unit, end-to-end, oracle...), two-lane rerun  about 4 min
  python    pytest suites of the package, the studies and the notebooks         about 3 min
  fifth     a build with a fifth method in the table (Gauss-Seidel as METHOD 5):
            the program, the check, the package and the studies run it          about 2 min
  install   pip install . into a venv, the tools from there, a wheel, uninstall about 2 min
  clang     the same build and ctest suite with clang                           about 4 min
  fuzz      each of the four libFuzzer targets for a minute (clang)             about 6 min
  sanitize  ctest under AddressSanitizer and UBSanitizer (g++)                  about 5 min
  web       the page built by tools/web.sh, in headless Chromium                about 3 min
  release   tools/release.sh: the Debian package (installed, run, removed), the
            Windows and AArch64 builds compared byte for byte with the Linux
            one under Wine and qemu, the site and source archives               about 9 min
The times are rough, for two otherwise idle cores with the packages installed
and the stage's build directory (build-test, build-wheel, build-clang,
build-fuzz, build-asan, build-web, build-release) empty; a later run reuses
it.  On a shared machine they stretch with the load.
EOF
}

# What the C++ builds and the ctest suite need: compilers and libraries, and
# the Python that the oracle comparison, the plot tool's tests and the guide's
# validation run on.
build_packages=(cmake g++ make libgtest-dev libbenchmark-dev python3 python3-matplotlib python3-numpy
                python3-scipy python3-pytest python3-dev pybind11-dev)
# The study tools (core2d.study, tests/python/test_study*.py) and the deck
# property test need these.
study_packages=(python3-pandas python3-scipy python3-distributed python3-tqdm python3-hypothesis)
# Run.to_xarray and the teaching notebooks (notebooks/, executed by
# tests/python/test_notebooks.py) need these.
notebook_packages=(python3-xarray python3-nbclient python3-nbformat python3-ipykernel)

# The g++ build in build-test, warnings as errors, benchmarks included; the
# Python package lands in build-test/python.  Brought up to date when it exists.
gxx_build() {
  bash "$root/tools/setup.sh" "${build_packages[@]}"
  cmake -S "$root" -B "$root/build-test" -DCMAKE_BUILD_TYPE=Release -DCORE2D_WERROR=ON -DCORE2D_BENCH=ON >/dev/null
  cmake --build "$root/build-test" -j2
}

# The unit and end-to-end tests, the oracle comparison, the plot tool's tests
# and the guide's validation (ctest), then the unit tests again with every test
# workspace on the two-lane sweeps, the path of a processor without AVX.
stage_quick() {
  gxx_build
  bash "$root/tools/setup.sh" "${study_packages[@]}"
  (cd "$root/build-test" && ctest --output-on-failure -j2)
  CORE2D_TEST_VECTORS=2 "$root/build-test/tests/core2d_tests" --gtest_brief=1
}

# The Python package core2d from the build tree, against the program built
# beside it (the system's interpreter, whose numpy and pytest are installed).
# The other Python tests (tests/docs, tests/tools) run within ctest, the
# browser's (tests/web) in the web stage.
stage_python() {
  gxx_build
  bash "$root/tools/setup.sh" "${study_packages[@]}" "${notebook_packages[@]}" mypy
  PYTHONPATH="$root/build-test/python" /usr/bin/python3 -m pytest -q -p no:cacheprovider "$root/tests/python"
}

# A build whose table of methods has a fifth line, Gauss-Seidel's unit as
# METHOD 5, and nothing else changed: the program lists, checks and runs it
# with Gauss-Seidel's bytes, and the package and the studies take it
# (tests/fifth_method).
stage_fifth() {
  bash "$root/tools/setup.sh" "${build_packages[@]}" "${study_packages[@]}"
  local fifth="$root/build-fifth"
  cmake -S "$root" -B "$fifth" -DCMAKE_BUILD_TYPE=Release -DCORE2D_WERROR=ON -DCORE2D_TEST_FIFTH_METHOD=ON >/dev/null
  cmake --build "$fifth" -j2 --target core2d _core2d
  (cd "$fifth" && ctest --output-on-failure -R '^fifth_method$')
}

# The researcher's install (tests/install/check.sh): a venv on Debian's
# python3 with the system's packages, `pip install .` with no package index,
# core2d, core2d-study and core2d-plot from it outside the tree, pip show, a
# wheel, a type check against the package's stubs, pip uninstall.
stage_install() {
  bash "$root/tools/setup.sh" "${build_packages[@]}" "${study_packages[@]}" python3-venv python3-pip mypy
  CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-2} bash "$root/tests/install/check.sh" "$root"
}

# The same build and suite with clang, warnings as errors.
stage_clang() {
  bash "$root/tools/setup.sh" "${build_packages[@]}" "${study_packages[@]}" clang
  local clang="$root/build-clang"
  CXX=clang++ cmake -S "$root" -B "$clang" -DCMAKE_BUILD_TYPE=Release -DCORE2D_WERROR=ON -DCORE2D_BENCH=ON >/dev/null
  cmake --build "$clang" -j2
  (cd "$clang" && ctest --output-on-failure -j2)
}

# libFuzzer targets of fuzz/ (clang), each for a minute from the seed corpus:
# the free-form reader, the layout writer, the deck check and a run in memory
# (the last two over whole decks, from fuzz/corpus/deck).  A crash, a sanitizer report, a
# failed check or a hang (10 s for one input) fails the run; the input that
# did it is left in build-fuzz/findings/.
stage_fuzz() {
  bash "$root/tools/setup.sh" cmake make clang libclang-rt-14-dev
  local fuzz="$root/build-fuzz" target
  CXX=clang++ cmake -S "$root" -B "$fuzz" -DCMAKE_BUILD_TYPE=Release -DCORE2D_FUZZ=ON -DCORE2D_TESTS=OFF >/dev/null
  cmake --build "$fuzz" -j2 --target free_form_fuzz layout_fuzz check_fuzz run_fuzz >"$fuzz/build.log" 2>&1 ||
    { tail -50 "$fuzz/build.log"; exit 1; }
  mkdir -p "$fuzz/findings"
  local seeds
  for target in free_form layout check run; do
    mkdir -p "$fuzz/corpus-$target"
    case $target in
      check | run) seeds=deck ;;
      *) seeds=$target ;;
    esac
    if ! "$fuzz/fuzz/${target}_fuzz" -max_total_time=60 -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix="$fuzz/findings/$target-" "$fuzz/corpus-$target" "$root/fuzz/corpus/$seeds" \
        >"$fuzz/$target.log" 2>&1; then
      tail -60 "$fuzz/$target.log"
      echo "fuzz: ${target}_fuzz found a fault; its input is in $fuzz/findings/"
      exit 1
    fi
    echo "fuzz: ${target}_fuzz: $(grep -E '^Done [0-9]+ runs' "$fuzz/$target.log")"
  done
}

# The whole suite again, built with AddressSanitizer and UndefinedBehaviorSanitizer
# (any report aborts the test that met it).  Warnings are not errors here: the
# instrumentation makes g++ warn falsely inside the standard library.
stage_sanitize() {
  bash "$root/tools/setup.sh" "${build_packages[@]}" "${study_packages[@]}"
  local asan="$root/build-asan"
  cmake -S "$root" -B "$asan" -DCMAKE_BUILD_TYPE=Debug -DCORE2D_SANITIZE=ON -DCORE2D_WERROR=OFF >/dev/null
  cmake --build "$asan" -j2 >"$asan/build.log" 2>&1 || { tail -50 "$asan/build.log"; exit 1; }
  (cd "$asan" && ctest --output-on-failure -j2)
}

# The browser page: the site built by tools/web.sh (emscripten) and tested in
# headless Chromium through Selenium (its print to PDF read back with
# poppler-utils).  Every tool must be there: a missing one
# fails the run rather than skipping the tests.  The NMESH 100 decks are
# compared with the native program of build-test, which the tests build
# themselves (cmake, g++) when it is absent.
stage_web() {
  bash "$root/tools/setup.sh" cmake g++ make emscripten nodejs chromium chromium-driver python3-selenium python3-pytest \
    poppler-utils
  command -v npm >/dev/null || bash "$root/tools/setup.sh" npm
  local tool
  for tool in em++ node npm chromium chromedriver pdfinfo pdftotext pdfimages pdftoppm; do
    command -v "$tool" >/dev/null || { echo "web tests: $tool is missing" >&2; exit 1; }
  done
  /usr/bin/python3 -c 'import selenium, pytest' || { echo "web tests: python3-selenium or python3-pytest is missing" >&2; exit 1; }
  (cd "$root" && /usr/bin/python3 -m pytest -q tests/web)
}

# A release made by tools/release.sh into build-release/dist (every package
# built, the Windows and AArch64 programs checked byte for byte against the
# Linux one on the examples, the golden decks and decks that stop), then the
# Debian package installed with apt-get, run from the installed paths and
# removed (tests/install/deb.sh), and the archives listed in SHA256SUMS
# checked against it.
stage_release() {
  local version dist="$root/build-release/dist"
  version=$(sed -n 's/^project(core2d VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
  rm -rf "$dist"
  bash "$root/tools/release.sh" "$version" --out "$dist"
  (cd "$dist" && sha256sum --quiet -c SHA256SUMS)
  [ "$(wc -l <"$dist/SHA256SUMS")" -eq 5 ] || { echo "release: SHA256SUMS lists $(wc -l <"$dist/SHA256SUMS") files, not 5" >&2; exit 1; }
  tar -tzf "$dist/core2d-site-$version.tar.gz" | grep -x "core2d-site-$version/index.html" >/dev/null ||
    { echo "release: the site archive has no core2d-site-$version/index.html" >&2; exit 1; }
  tar -tzf "$dist/core2d-$version.tar.gz" | grep -x "core2d-$version/CMakeLists.txt" >/dev/null ||
    { echo "release: the source archive has no core2d-$version/CMakeLists.txt" >&2; exit 1; }
  # What the package's Depends name (numpy, matplotlib, pandas, tqdm) is
  # installed here before apt-get sees the package, as on a user's machine
  # apt-get would bring it.
  bash "$root/tools/setup.sh" "${build_packages[@]}" "${study_packages[@]}"
  bash "$root/tests/install/deb.sh" "$dist/core2d_${version}_$(dpkg --print-architecture).deb"
}

if [ $# -eq 0 ]; then
  set -- "${stages[@]}"
fi
for stage in "$@"; do
  case $stage in
    -h | --help) usage; exit 0 ;;
    quick | python | fifth | install | clang | fuzz | sanitize | web | release) ;;
    *) echo "tools/test.sh: no stage '$stage'" >&2; usage >&2; exit 2 ;;
  esac
done
for stage in "$@"; do "stage_$stage"; done
