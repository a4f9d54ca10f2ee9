#!/usr/bin/env bash
# Measures the worst-case workload (examples/tube_a.ldr x tube_b.ldr, 1000 x 1000 triangle pairs)
# with a Release build: instructions per pair (callgrind counts instructions, which stay the same
# on a busy machine), peak resident size and heap allocations.
#   bash scripts/measure.sh [build folder, default build]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$(nproc)" --target tricrux >/dev/null
exe=$build/tricrux
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
a=examples/tube_a.ldr
b=examples/tube_b.ldr

valgrind --tool=callgrind --callgrind-out-file="$work/cg" "$exe" $a $b "$work/out.ldr" \
  >/dev/null 2>"$work/cg.log" </dev/null
total=$(sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$work/cg.log")
inclusive() {
  callgrind_annotate --inclusive=yes --threshold=100 "$work/cg" 2>/dev/null |
    awk -v f="$1" '!done && $0 ~ f {gsub(",", "", $1); print $1; done = 1}'
}
sweep=$(inclusive 'sweep_intersections')
condense=$(inclusive 'condense_colinear')
load=$(inclusive 'load_triangles')
per_pair() { awk -v n="$1" 'BEGIN {printf "%.1f", n / 1000000}'; }
echo "instructions per pair, whole run:      $(per_pair "$total")"
echo "  of which reading both files:         $(per_pair "${load:-0}")"
echo "  of which the sweep:                  $(per_pair "${sweep:-0}")"
echo "  of which the condensing:             $(per_pair "${condense:-0}")"

rss=$(/usr/bin/time -f %M "$exe" $a $b "$work/out.ldr" 2>&1 >/dev/null </dev/null)
echo "peak resident size:                    ${rss} KiB"
allocs() {
  valgrind "$exe" "$@" 2>&1 >/dev/null </dev/null |
    sed -n 's/.*total heap usage: \([0-9,]*\) allocs.*/\1/p' | tr -d ,
}
: >"$work/empty.ldr"
echo "heap allocations, empty pair:          $(allocs "$work/empty.ldr" "$work/empty.ldr" "$work/o.ldr")"
echo "heap allocations, 1000 x 1000 pair:    $(allocs $a $b "$work/o.ldr")"
