#!/usr/bin/env bash
# The trimming beside the cut: instructions of the whole process (callgrind, which counts the same
# on a busy machine) of flatten mode on placed pairs of examples/real, without and with --trim,
# and their ratio (the trimming's own share is the ratio less 1); then one large face (a
# quadrilateral) through the studs of 1, 4 and 9 Plates 6 x 8, thousands of segments on it, and
# against 200 and 800 walls (one quadrilateral each) standing across it side by side, each
# segment from rim to rim, for how one face's splitting grows with its segments.
#   bash bench/measure-trim.sh [build folder, default build]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$(nproc)" --target tricrux >/dev/null
exe=$(realpath "$build/tricrux")
library=$(realpath tests/data/ldraw-library)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
counted() {  # instructions of one run
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$exe" "$@" >"$work/console" 2>"$work/log" </dev/null
  sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$work/log"
}
row() {  # label, model 1, model 2: one line of the table
  local cut trim n1 n2
  cut=$(counted -L "$library" "$2" "$3" "$work/cut.ldr")
  trim=$(counted -L "$library" --trim "$2" "$3" "$work/trim.ldr")
  n1=$(sed -n 's/^\([0-9]*\) triangles in file 1$/\1/p' "$work/console")
  n2=$(sed -n 's/^\([0-9]*\) triangles in file 2$/\1/p' "$work/console")
  printf '%-34s %9s %9s %14s %14s %6.2f\n' "$1" "$n1" "$n2" "$cut" "$trim" "$(awk -v t="$trim" -v c="$cut" 'BEGIN {print t / c}')"
}
printf '%-34s %9s %9s %14s %14s %6s\n' pair "file 1" "file 2" "cut instr" "trim instr" ratio
while read -r a b; do
  row "$a $b" "examples/real/$a" "examples/real/$b"
done <<'PAIRS'
wall.ldr round.ldr
plate_2x8.ldr round_on_plate.ldr
plate_6x8.ldr plate_2x8_on_6x8.ldr
wall_of_five.ldr round_row.ldr
head.ldr hat.ldr
PAIRS
printf '0 One face\n0 BFC CERTIFY CCW\n4 16 -200 -2 -250 200 -2 -250 200 -2 250 -200 -2 250\n' >"$work/face.ldr"
for n in 1 4 9; do
  {
    echo "0 Plates 6 x 8"
    for k in 0 1 2 3 4 5 6 7 8; do
      [ "$k" -lt "$n" ] && echo "1 4 $((k % 3 * 120 - 120)) 0 $((k / 3 * 160 - 160)) 1 0 0 0 1 0 0 0 1 3036.dat"
    done
  } >"$work/plates.ldr"
  row "one face, $n plates" "$work/face.ldr" "$work/plates.ldr"
done
for n in 200 800; do
  awk -v n="$n" 'BEGIN {
    print "0 Walls"; print "0 BFC CERTIFY CCW"
    for (i = 0; i < n; ++i) {
      x = sprintf("%.4f", -199.5 + 399 * i / (n - 1) + 0.013)
      print "4 16 " x " -10 -300 " x " -10 300 " x " 10 300 " x " 10 -300"
    }
  }' >"$work/walls.ldr"
  row "one face, $n walls across it" "$work/face.ldr" "$work/walls.ldr"
done
