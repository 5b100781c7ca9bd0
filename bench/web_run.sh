#!/usr/bin/env bash
# The WebAssembly build against the native program, side by side: whole runs
# of a deck (default examples/pwr-core.dat), best wall time of REPEATS runs
# each, console copies on.  The native time is the whole process; the
# WebAssembly time is the run under Node with the module already loaded
# (loading it takes a few tens of milliseconds once per page or worker).
# Also the size of the built site.  The aim: at most 2 times the native
# time, and a site under 3 MB.  bench/web_chromium.py measures the same in
# headless Chromium, deck by deck, where the page runs.
# Usage: bench/web_run.sh [DECK] [REPEATS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
deck=$(cd "$(dirname "${1:-$root/examples/pwr-core.dat}")" && pwd)/$(basename "${1:-pwr-core.dat}")
repeats=${2:-5}
bash "$root/tools/setup.sh" cmake g++ make time
cmake -S "$root" -B "$root/build-bench" -DCMAKE_BUILD_TYPE=Release -DCORE2D_TESTS=OFF >/dev/null
cmake --build "$root/build-bench" -j2 --target core2d >/dev/null
site="$root/build-web/bench-site"
bash "$root/tools/web.sh" build "$site" >/dev/null
scratch=$(mktemp -d /tmp/core2d-web-bench.XXXXXX)
trap 'rm -rf "$scratch"' EXIT

cp "$deck" "$scratch/core.dat"
best=""
for ((r = 1; r <= repeats; r++)); do
  (cd "$scratch" && echo 1 | /usr/bin/time -f '%e' -o time.txt "$root/build-bench/core2d" >/dev/null)
  wall=$(cat "$scratch/time.txt")
  if [ -z "$best" ] || awk -v a="$wall" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$wall; fi
done
native_processing=$(sed -n 's/.*Processing time = *\([0-9.]*\).*/\1/p' "$scratch/core.out")
read -r wasm wasm_processing < <(node "$root/bench/web_run.js" "$site" "$deck" "$repeats")
size=$(find "$site" -type f -printf '%s\n' | awk '{ s += $1 } END { print s }')

printf '%-28s %9s %16s\n' "$(basename "$deck")" 'wall (s)' 'processing (s)'
printf '%-28s %9s %16s\n' native "$best" "$native_processing"
printf '%-28s %9s %16s\n' "WebAssembly (Node $(node --version))" "$wasm" "$wasm_processing"
awk -v w="$wasm" -v n="$best" 'BEGIN { if (n > 0) printf "ratio WebAssembly/native: %.2f (aim: at most 2)\n", w / n }'
echo "site: $size bytes (aim: under 3 MB = 3145728 bytes)"
