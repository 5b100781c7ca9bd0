#!/usr/bin/env bash
# Times whole runs of core2d on the NMESH 100 example decks, one per inner
# method of the table that `core2d --methods` lists (examples/pwr100-<name>.dat):
# the wall time and the peak memory of each run as GNU time measures them (the
# best of REPEATS runs), the processing time the run reports, and the number
# of inner solves that did not converge (warning records in core.out; 0 for
# these decks).  Console copies are on (answer 1), as a user would run them.
# Usage: bench/run-decks.sh [BINARY] [REPEATS]
#   BINARY defaults to build-bench/core2d, built here; REPEATS to 3.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=${1:-}
repeats=${2:-3}
bash "$root/tools/setup.sh" cmake g++ make time
if [ -z "$bin" ]; then
  cmake -S "$root" -B "$root/build-bench" -DCMAKE_BUILD_TYPE=Release -DCORE2D_TESTS=OFF >/dev/null
  cmake --build "$root/build-bench" -j2 --target core2d >/dev/null
  bin=$root/build-bench/core2d
fi
bin=$(cd "$(dirname "$bin")" && pwd)/$(basename "$bin")
scratch=$(mktemp -d /tmp/core2d-decks.XXXXXX)
trap 'rm -rf "$scratch"' EXIT

# One deck per method of the table of inner methods, named after the method
# (the table as the program lists it).
methods=$("$bin" --methods | awk 'NR > 1 { print tolower($2) }')
[ -n "$methods" ] || { echo "run-decks: $bin --methods lists no method" >&2; exit 1; }

printf '%-22s %9s %11s %16s %9s\n' deck 'wall (s)' 'peak (KiB)' 'processing (s)' warnings
for method in $methods; do
  cp "$root/examples/pwr100-$method.dat" "$scratch/core.dat"
  best_wall="" best_peak=""
  for ((r = 1; r <= repeats; r++)); do
    (cd "$scratch" && echo 1 | /usr/bin/time -f '%e %M' -o time.txt "$bin" >console.txt)
    read -r wall peak <"$scratch/time.txt"
    if [ -z "$best_wall" ] || awk -v a="$wall" -v b="$best_wall" 'BEGIN { exit !(a < b) }'; then
      best_wall=$wall
    fi
    if [ -z "$best_peak" ] || [ "$peak" -gt "$best_peak" ]; then best_peak=$peak; fi
  done
  processing=$(sed -n 's/.*Processing time = *\([0-9.]*\).*/\1/p' "$scratch/core.out")
  warnings=$(grep -c 'Warning' "$scratch/core.out" || true)
  printf '%-22s %9s %11s %16s %9s\n' "pwr100-$method.dat" "$best_wall" "$best_peak" "$processing" "$warnings"
done
