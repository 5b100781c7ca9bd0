#!/usr/bin/env bash
# Runs core2d and the independent Python model on a set of decks and compares
# the console and the three files byte for byte (processing time masked).
# usage: compare.sh CORE2D_BINARY SOURCE_DIR
set -euo pipefail
bin=$1
src=$2
oracle="$src/tests/oracle/core2d_oracle.py"
work=$(mktemp -d /tmp/core2d-oracle.XXXXXX)
trap 'rm -rf "$work"' EXIT
small="$src/examples/small-core.dat"
failures=0

# case NAME ANSWER  (deck on stdin)
case_() {
  local name=$1 answer=$2 d="$work/$1"
  mkdir -p "$d/bin" "$d/model"
  cat > "$d/bin/core.dat"
  (cd "$d/bin" && printf '%s\n' "$answer" | "$bin" > console)
  python3 "$oracle" "$d/bin/core.dat" "$answer" "$d/model"
  for f in console core.out core.pla core.txt; do
    sed 's/Processing time = .\{7\} s/Processing time = MASKED s/' "$d/bin/$f" > "$d/bin/$f.masked"
    if ! cmp -s "$d/bin/$f.masked" "$d/model/$f"; then
      echo "FAIL $name: $f differs"; cmp "$d/bin/$f.masked" "$d/model/$f" || true
      failures=$((failures + 1))
    fi
  done
  echo "checked $name"
}

for m in 1 2 3 4; do
  sed "2s/  10  1  1.5/  10  $m  1.5/" "$small" | case_ "small-method-$m" 1
done
# Individually given nodes: a core node with new data, a reflector node given a
# production cross-section, an outside node, and one beyond the mesh.
sed '8s/^0$/4/' "$small" | sed '8a\
Nodes: I J DIFF SIGMA ANISIF\
5 5 1.4 0.013 0.02\
1 5 1.0 0.004 0.01\
1 1 2.0 0.5 0.0\
50 60 1.0 1.0 1.0' | case_ small-individual-nodes 0
# Over-relaxation factors away from 1, and a different mesh.
sed "2s/.*/100.0 40.0 45.0 13 3 1.7/" "$small" | case_ small-sor-1.7 2
sed "2s/.*/100.0 40.0 45.0 13 4 0.8/" "$small" | case_ small-lor-0.8 1
# One node: every figure follows from the formulas.
sed "2s/.*/10.0 8.0 9.0 1 1 1.0/" "$small" | case_ one-node 1
# No inner solver: 100000 outer iterations, KEFF not a number.
sed "2s/.*/10.0 8.0 9.0 1 7 1.0/" "$small" | case_ method-7 0
# Meshes of no node: no node is set up, every inner solve sweeps nothing, and
# KEFF is NaN through 100000 outer iterations; core.pla and core.txt stay empty.
sed "2s/.*/60.0 20.0 25.0 -5 1 1.0/" "$small" | case_ empty-mesh-jacobi 0
sed "2s/.*/60.0 20.0 25.0 0 4 1.3/" "$small" | case_ empty-mesh-lor 1
# A core disc far smaller than a node: on a one-node mesh the only node
# lies at the centre, distance 0, and so is a core node all the same.
sed "2s/.*/10.0 0.001 9.0 1 2 1.0/" "$small" | case_ tiny-core-disc 0

if [ "$failures" -ne 0 ]; then
  echo "$failures outputs differ"
  exit 1
fi
echo "all outputs agree"
