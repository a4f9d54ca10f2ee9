#!/usr/bin/env bash
# Flatten mode on placed pairs of real parts from the bundled library, with the default Release
# build (the instruction set chosen at run time): instructions per pair over the whole process,
# flattening included, and by stage (callgrind counts instructions, which stay the same on a busy
# machine); then the flattener alone on single parts.
#   bash bench/measure-flatten-mode.sh [build folder, default build]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$(nproc)" --target tricrux tricrux-flatten >/dev/null
library=tests/data/ldraw-library
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for n in 1000 4000 16000; do bash bench/pairs/rows.sh "$n" "$work"; done
: >"$work/empty.ldr"

collected() { sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$1"; }
inclusive() {
  callgrind_annotate --inclusive=yes --threshold=100 "$work/cg" 2>/dev/null |
    awk -v f="$1" '{gsub(",", "", $1)} $0 ~ f {sum += $1} END {print sum + 0}'
}
pairs=(
  "examples/real/plate_2x8.ldr examples/real/round_on_plate.ldr"
  "examples/real/plate_6x8.ldr examples/real/plate_2x8_on_6x8.ldr"
  "examples/real/wall_of_five.ldr examples/real/round_row.ldr"
  "bench/pairs/hair_43751.ldr bench/pairs/hair_17630.ldr"
  "examples/real/head.ldr examples/real/hat.ldr"
  "$work/wall_1000.ldr $work/round_1000.ldr"
  "$work/wall_4000.ldr $work/round_4000.ldr"
  "$work/wall_16000.ldr $work/round_16000.ldr"
)
printf '%-42s %13s %9s %9s %8s %8s %8s\n' "pair" "triangles" "segments" "per pair" "flatten" "sweep" "rest"
for pair in "${pairs[@]}"; do
  read -r a b <<<"$pair"
  valgrind --tool=callgrind --callgrind-out-file="$work/cg" "$build/tricrux" -L "$library" \
    "$a" "$b" "$work/out.ldr" >"$work/console.txt" 2>"$work/cg.log" </dev/null
  total=$(collected "$work/cg.log")
  n1=$(sed -n 's/^\([0-9]*\) triangles in file 1$/\1/p' "$work/console.txt")
  n2=$(sed -n 's/^\([0-9]*\) triangles in file 2$/\1/p' "$work/console.txt")
  found=$(sed -n 's/^\([0-9]*\) triangle intersections found$/\1/p' "$work/console.txt")
  flatten=$(inclusive 'flatten_into\(')
  sweep=$(inclusive 'tricrux::sweep_intersections\(')
  awk -v name="$(basename "$a") x $(basename "$b")" -v n1="$n1" -v n2="$n2" -v s="$found" \
    -v t="$total" -v f="$flatten" -v w="$sweep" 'BEGIN {
      p = n1 * n2
      printf "%-42s %6d x %-6d %8d %9.2f %8.2f %8.2f %8.2f\n", name, n1, n2, s, t / p, f / p, w / p,
        (t - f - w) / p }'
done
echo "(instructions per pair: the whole process, then flattening both models, the sweep, and the"
echo " rest: start, condensing, writing)"

echo
valgrind --tool=callgrind --callgrind-out-file="$work/cg0" "$build/tricrux-flatten" \
  "$work/empty.ldr" "$work/flat0.ldr" >/dev/null 2>"$work/cg0.log" </dev/null
empty=$(collected "$work/cg0.log")
for part in 3001.dat 3941.dat 3036.dat; do
  echo "1 16 0 0 0 1 0 0 0 1 0 0 0 1 $part" >"$work/one.ldr"
  valgrind --tool=callgrind --callgrind-out-file="$work/cg1" "$build/tricrux-flatten" \
    -L "$library" "$work/one.ldr" "$work/flat.ldr" >/dev/null 2>"$work/cg1.log" </dev/null
  echo "tricrux-flatten $part: $(( ($(collected "$work/cg1.log") - empty) / 1000 )) k instructions over an empty run"
done
start=$(awk '{print $14 + $15 + $16 + $17}' /proc/$$/stat)
count=0
for part in "$library"/parts/*.dat; do
  echo "1 16 0 0 0 1 0 0 0 1 0 0 0 1 $(basename "$part")" >"$work/one.ldr"
  "$build/tricrux-flatten" -L "$library" "$work/one.ldr" "$work/flat.ldr" >/dev/null 2>&1 || true
  count=$((count + 1))
done
end=$(awk '{print $14 + $15 + $16 + $17}' /proc/$$/stat)
echo "tricrux-flatten on each of the $count parts of $library/parts, one at a time:" \
  "$(awk -v t=$((end - start)) -v hz="$(getconf CLK_TCK)" 'BEGIN {printf "%.2f", t / hz}') s of CPU"
