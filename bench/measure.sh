#!/usr/bin/env bash
# Measures a real pair from the LDraw library (43751.dat against 17630.dat: 996 x 996 triangles,
# two hair pieces that overlap where they are placed) with the default Release build: instructions
# per pair of the whole process and of each stage (callgrind counts instructions, which stay the
# same on a busy machine), peak resident size and heap allocations.
#   bash bench/measure.sh [build folder, default build] [file 1] [file 2]
# "Whole run" is the run's instructions less those of a run on two empty files, over the pairs.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
a=${2:-tests/data/ldraw-library/parts/43751.dat}
b=${3:-tests/data/ldraw-library/parts/17630.dat}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$(nproc)" --target tricrux >/dev/null
exe=$build/tricrux
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
: >"$work/empty.ldr"

collected() { sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$1"; }
valgrind --tool=callgrind --callgrind-out-file="$work/cg" "$exe" "$a" "$b" "$work/out.ldr" \
  >"$work/console.txt" 2>"$work/cg.log" </dev/null
valgrind --tool=callgrind --callgrind-out-file="$work/cg0" "$exe" "$work/empty.ldr" \
  "$work/empty.ldr" "$work/out0.ldr" >/dev/null 2>"$work/cg0.log" </dev/null
total=$(collected "$work/cg.log")
empty=$(collected "$work/cg0.log")
n1=$(sed -n 's/^\([0-9]*\) triangles in file 1$/\1/p' "$work/console.txt")
n2=$(sed -n 's/^\([0-9]*\) triangles in file 2$/\1/p' "$work/console.txt")
pairs=$((n1 * n2))
inclusive() {
  callgrind_annotate --inclusive=yes --threshold=100 "$work/cg" 2>/dev/null |
    awk -v f="$1" '!done && $0 ~ f {gsub(",", "", $1); print $1; done = 1}'
}
sweep=$(inclusive 'tricrux::sweep_intersections')
filter=$(inclusive 'survivors_of_plane\(')
load=$(inclusive 'tricrux::load_triangles')
condense=$(inclusive 'tricrux::condense_colinear')
write=$(inclusive 'tricrux::write_intersection_file')
per_pair() { awk -v n="$1" -v p="$pairs" 'BEGIN {printf "%.1f", n / p}'; }
echo "pair: $a x $b ($n1 x $n2 triangles, $(grep -c '^2 24' "$work/out.ldr") lines written)"
echo "instructions per pair, whole run:      $(per_pair $((total - empty)))"
echo "  reading both files:                  $(per_pair "${load:-0}")"
echo "  first plane rejection:               $(per_pair "${filter:-0}")"
echo "  rest of the sweep and the pair test: $(per_pair $((${sweep:-0} - ${filter:-0})))"
echo "  condensing:                          $(per_pair "${condense:-0}")"
echo "  writing:                             $(per_pair "${write:-0}")"

rss=$(/usr/bin/time -f %M "$exe" "$a" "$b" "$work/out.ldr" 2>&1 >/dev/null </dev/null)
echo "peak resident size:                    ${rss} KiB"
allocs() {
  valgrind "$exe" "$@" 2>&1 >/dev/null </dev/null |
    sed -n 's/.*total heap usage: \([0-9,]*\) allocs.*/\1/p' | tr -d ,
}
echo "heap allocations, empty pair:          $(allocs "$work/empty.ldr" "$work/empty.ldr" "$work/o.ldr")"
echo "heap allocations, this pair:           $(allocs "$a" "$b" "$work/o.ldr")"
