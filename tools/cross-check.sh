#!/usr/bin/env bash
# Runs core2d built for other platforms beside the Linux x86-64 build on the
# same decks and compares what each run leaves, byte for byte: the console
# (standard output), core.out, core.pla and core.txt (the processing time
# masked), the exit status and standard error (the stop report of a deck that
# stops, empty for one that completes).  Prints a table: platform, decks
# compared, identical, differing, and the first differing record of each deck
# that differs; exits 1 when any deck differs.
#
# usage: tools/cross-check.sh LINUX_BINARY [PLATFORM=BINARY...]
#   windows-x86_64=core2d.exe   run under Wine (wine64, a scratch prefix)
#   linux-aarch64=core2d        run under qemu-aarch64 (a static build, or
#                               one whose libraries are in /usr/aarch64-linux-gnu)
# The Linux binary's outputs are also compared with the expected outputs of
# tests/e2e/golden, which an independent model made.
#
# The decks: every example deck, the golden decks (the small core with each
# of the four methods), a few degenerate decks whose records show NaN and
# field overflows, the console answered in other ways (0, 1 with CR LF), and
# decks and answers that stop the run (end of file, a value that cannot be
# read, an index beyond the arrays), for which the exit status and the stop
# report are what is compared.  Every platform gets the same console input.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

usage() { sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; }
if [ $# -lt 1 ] || [ "$1" = -h ] || [ "$1" = --help ]; then
  usage
  [ $# -ge 1 ] && exit 0 || exit 2
fi
reference=$(realpath "$1")
shift
platforms=() binaries=()
for arg in "$@"; do
  case $arg in
    windows-x86_64=* | linux-aarch64=*) platforms+=("${arg%%=*}") binaries+=("$(realpath "${arg#*=}")") ;;
    *) echo "cross-check: unknown platform '${arg%%=*}' (windows-x86_64 or linux-aarch64)" >&2; exit 2 ;;
  esac
done

work=$(mktemp -d /tmp/core2d-cross.XXXXXX)
cleanup() {
  # Wine leaves its server running for a few seconds; end it before the
  # prefix goes.
  if [ -n "${WINEPREFIX:-}" ] && [ -x /usr/lib/wine/wineserver64 ]; then
    /usr/lib/wine/wineserver64 -k 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# How a platform's binary is started.
runner() {
  case $1 in
    linux-x86_64) ;;
    windows-x86_64) echo /usr/lib/wine/wine64 ;;
    linux-aarch64) echo "qemu-aarch64 -L /usr/aarch64-linux-gnu" ;;
  esac
}
for i in "${!platforms[@]}"; do
  case ${platforms[$i]} in
    windows-x86_64)
      [ -x /usr/lib/wine/wine64 ] || { echo "cross-check: wine64 is missing (apt-get install wine64)" >&2; exit 1; }
      # A prefix of its own, made before the first run compared (making it
      # prints Wine's own messages on standard error).
      export WINEPREFIX="$work/wine-prefix" WINEDEBUG=-all
      /usr/lib/wine/wine64 "${binaries[$i]}" --version >/dev/null 2>&1 </dev/null || true
      ;;
    linux-aarch64)
      command -v qemu-aarch64 >/dev/null || { echo "cross-check: qemu-aarch64 is missing (apt-get install qemu-user)" >&2; exit 1; }
      ;;
  esac
done

# The decks, each a directory under $work/decks holding core.dat and answer
# (the console input, byte for byte).
add_deck() {  # NAME ANSWER (printf format), deck on standard input
  mkdir -p "$work/decks/$1"
  cat >"$work/decks/$1/core.dat"
  printf "$2" >"$work/decks/$1/answer"
}
small="$root/examples/small-core.dat"
for f in "$root"/examples/*.dat; do
  add_deck "example-$(basename "$f" .dat)" '1\n' <"$f"
done
# The golden decks beyond the examples: the small core with METHOD 2 to 4.
for m in 2 3 4; do
  sed "2s/  10  1  1.5/  10  $m  1.5/" "$small" | add_deck "golden-small-method-$m" '1\n'
done
# Degenerate runs: one node; no inner solver (NaN through the outer cap);
# no node at all; the console answered 0 and with CR LF.
sed "2s/.*/10.0 8.0 9.0 1 1 1.0/" "$small" | add_deck one-node '1\n'
sed "2s/.*/10.0 8.0 9.0 1 7 1.0/" "$small" | add_deck no-inner-solver '1\n'
sed "2s/.*/60.0 20.0 25.0 0 4 1.3/" "$small" | add_deck empty-mesh '1\n'
add_deck answer-0 '0\n' <"$small"
add_deck answer-crlf '1\r\n' <"$small"
# Runs that stop.
add_deck stop-empty-deck '1\n' </dev/null
head -3 "$small" | add_deck stop-deck-ends-early '1\n'
sed "2s/  10  1  1.5/  1O  1  1.5/" "$small" | add_deck stop-bad-value '1\n'
sed "2s/  10  1  1.5/  101  1  1.5/" "$small" | add_deck stop-nmesh-101 '1\n'
sed '8s/^0$/1/' "$small" | sed '8a\
Nodes: I J DIFF SIGMA ANISIF\
102 5 1.4 0.013 0.02' | add_deck stop-node-index-102 '1\n'
add_deck stop-answer-not-a-number 'x\n' <"$small"
add_deck stop-no-answer '' <"$small"
mapfile -t decks < <(ls "$work/decks")

# Runs every deck with one platform's binary into $work/PLATFORM/DECK.
run_all() {  # PLATFORM BINARY
  local p=$1 bin=$2 d dir
  local -a run
  read -r -a run <<<"$(runner "$p")"
  for d in "${decks[@]}"; do
    dir="$work/$p/$d"
    mkdir -p "$dir"
    cp "$work/decks/$d/core.dat" "$dir/core.dat"
    set +e
    (cd "$dir" && "${run[@]}" "$bin" <"$work/decks/$d/answer" >console 2>stderr)
    echo $? >"$dir/status"
    set -e
  done
}

mask() { sed 's/Processing time = .\{7\} s/Processing time = MASKED s/' "$1"; }

# The first difference between two runs of one deck, or nothing when they
# are the same: "FILE record N: <ref> | <other>" (records shown with their
# end, CR as \r).
first_difference() {  # REF_DIR OTHER_DIR
  local a=$1 b=$2 f
  if [ "$(cat "$a/status")" != "$(cat "$b/status")" ]; then
    echo "exit status $(cat "$a/status") | $(cat "$b/status")"
    return
  fi
  for f in stderr console core.out core.pla core.txt; do
    [ -e "$a/$f" ] || [ -e "$b/$f" ] || continue
    if [ ! -e "$a/$f" ] || [ ! -e "$b/$f" ]; then
      echo "$f: only one run wrote it"
      return
    fi
    mask "$a/$f" >"$a/$f.masked"
    mask "$b/$f" >"$b/$f.masked"
    if ! cmp -s "$a/$f.masked" "$b/$f.masked"; then
      show_record "$f" "$a/$f.masked" "$b/$f.masked"
      return
    fi
  done
}

# FILE record N: the first record where two files part, as each has it.
show_record() {  # NAME A B
  local n
  n=$(cmp "$2" "$3" 2>&1 | sed -n 's/.*line \([0-9]*\).*/\1/p')
  if [ -z "$n" ]; then  # one file is a prefix of the other
    n=$(($(wc -l <"$2") < $(wc -l <"$3") ? $(wc -l <"$2") + 1 : $(wc -l <"$3") + 1))
  fi
  printf '%s record %s: "%s" | "%s"\n' "$1" "$n" \
    "$(sed -n "${n}p" "$2" | sed 's/\r/\\r/g')" "$(sed -n "${n}p" "$3" | sed 's/\r/\\r/g')"
}

# The other platforms side by side (one emulated, one translated: each
# keeps a core busy), after the reference.
run_all linux-x86_64 "$reference"
pids=()
for i in "${!platforms[@]}"; do
  run_all "${platforms[$i]}" "${binaries[$i]}" &
  pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid"; done

# The Linux build against the golden files (made by the independent model).
golden_of() {
  case $1 in
    example-small-core) echo small-jacobi ;;
    golden-small-method-2) echo small-gseid ;;
    golden-small-method-3) echo small-sor ;;
    golden-small-method-4) echo small-lor ;;
    example-pwr-core) echo pwr-core ;;
  esac
}
mkdir -p "$work/golden"
golden_decks=()
for d in "${decks[@]}"; do
  g=$(golden_of "$d")
  [ -n "$g" ] || continue
  mkdir -p "$work/golden/$d"
  cp "$root/tests/e2e/golden/$g"/{console,core.out,core.pla,core.txt} "$work/golden/$d/"
  echo 0 >"$work/golden/$d/status"
  : >"$work/golden/$d/stderr"
  golden_decks+=("$d")
done

failures=0
report=$(mktemp "$work/report.XXXXXX")
row() {  # PLATFORM COMPARED IDENTICAL DIFFERING
  printf '%-28s %8s %10s %10s\n' "$@"
}
compare_platform() {  # LABEL REF_ROOT OTHER_ROOT DECK...
  local label=$1 ref=$2 other=$3 d diff same=0 differ=0
  shift 3
  : >"$report"
  for d in "$@"; do
    diff=$(first_difference "$ref/$d" "$other/$d")
    if [ -z "$diff" ]; then
      same=$((same + 1))
    else
      differ=$((differ + 1))
      echo "    $d: $diff" >>"$report"
    fi
  done
  row "$label" "$#" "$same" "$differ"
  cat "$report"
  failures=$((failures + differ))
}

row platform decks identical differing
compare_platform "linux-x86_64 vs golden" "$work/golden" "$work/linux-x86_64" "${golden_decks[@]}"
for p in "${platforms[@]}"; do
  compare_platform "$p" "$work/linux-x86_64" "$work/$p" "${decks[@]}"
done
if [ "$failures" -ne 0 ]; then
  echo "cross-check: $failures decks differ"
  exit 1
fi
echo "cross-check: every deck gives the same bytes on every platform"
