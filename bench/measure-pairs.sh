#!/usr/bin/env bash
# Instructions per pair (callgrind, default Release build, the run less a run on two empty files)
# on many real pairs at once: every part of the bundled LDraw library, flattened, against every
# other and itself at one origin, and against copies of the larger parts moved and turned as a
# model places parts. A figure that holds on the named pair of bench/measure.sh must hold here.
#   bash bench/measure-pairs.sh [build folder, default build] [library, default the bundled one]
# Prints one line per pair, dearest first: pair, triangles of each file, instructions per pair;
# then how many pairs are above 25 and above 15.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
library=${2:-tests/data/ldraw-library}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$(nproc)" --target tricrux tricrux-flatten >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/parts" "$work/placed" "$work/runs"
: >"$work/empty.ldr"

# A part's faces at the origin, and moved and turned (30 degrees about the vertical) in a model.
# Parts of more than the 1000 triangles that a file may hold are left out.
skipped=()
for dat in "$library"/parts/*.dat; do
  name=$(basename "$dat" .dat)
  "$build/tricrux-flatten" -L "$library" "$dat" "$work/parts/$name.ldr" >/dev/null 2>&1
  faces=$(awk '$1 == 3 {n++} $1 == 4 {n += 2} END {print n + 0}' "$work/parts/$name.ldr")
  if ((faces > 1000)); then
    skipped+=("$name")
    rm "$work/parts/$name.ldr"
  elif ((faces >= 150)); then
    printf '1 16 5 -3 7 1 0 0 0 1 0 0 0 1 %s.dat\n' "$name" >"$work/placed/$name-moved.src"
    printf '1 16 2 -7 1 0.866025 0 0.5 0 1 0 -0.5 0 0.866025 %s.dat\n' "$name" \
      >"$work/placed/$name-turned.src"
  fi
done
for src in "$work"/placed/*.src; do
  "$build/tricrux-flatten" -L "$library" "$src" "${src%.src}.ldr" >/dev/null
done

collected() { sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$1"; }
valgrind --tool=callgrind --callgrind-out-file=/dev/null "$build/tricrux" "$work/empty.ldr" \
  "$work/empty.ldr" "$work/empty-out.ldr" >/dev/null 2>"$work/empty.log" </dev/null
TRICRUX_EMPTY=$(collected "$work/empty.log")
export TRICRUX_EXE=$build/tricrux TRICRUX_EMPTY TRICRUX_RUNS=$work/runs
# One pair: its line of the table.
one_pair() {
  local id run n1 n2 total
  id=$(basename "$1" .ldr)+$(basename "$2" .ldr)
  run=$TRICRUX_RUNS/$id
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$TRICRUX_EXE" "$1" "$2" "$run.ldr" \
    >"$run.console" 2>"$run.log" </dev/null
  total=$(sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$run.log")
  n1=$(sed -n 's/^\([0-9]*\) triangles in file 1$/\1/p' "$run.console")
  n2=$(sed -n 's/^\([0-9]*\) triangles in file 2$/\1/p' "$run.console")
  ((n1 > 0 && n2 > 0)) || return 0
  awk -v id="$id" -v n1="$n1" -v n2="$n2" -v t="$total" -v e="$TRICRUX_EMPTY" \
    'BEGIN {printf "%-36s %5d %5d %7.1f\n", id, n1, n2, (t - e) / (n1 * n2)}'
}
export -f one_pair
{
  for a in "$work"/parts/*.ldr; do
    for b in "$work"/parts/*.ldr "$work"/placed/*.ldr; do echo "$a $b"; done
  done
} | xargs -P "$(nproc)" -L 1 bash -c 'one_pair "$0" "$1"' | sort -k4,4 -g -r >"$work/table"
echo "pair (file 1+file 2)                 triangles   per pair"
cat "$work/table"
awk '{n++; if ($4 > 25) above25++; if ($4 > 15) above15++}
     END {printf "%d pairs: %d above 25, %d above 15\n", n, above25, above15}' "$work/table"
((${#skipped[@]} == 0)) || echo "left out, more than 1000 triangles: ${skipped[*]}"
