#!/usr/bin/env bash
# The sweep as the models grow: flatten mode (tricrux -L tests/data/ldraw-library) on walls of
# Bricks 2 x 4 against rows of Bricks 2 x 2 Round (bench/pairs/rows.sh), dense (they cut through
# each other along their length) and sparse (they meet in one small place), at about 1,400 to
# 254,800 triangles a side. For each: the median wall time and peak resident size of the whole
# process (GNU time), and with a baseline program (another build of tricrux, such as the commit
# before a change) the median of the ratios of runs taken in turn, A then B, pair by pair, which
# holds on a machine whose speed drifts.
#   bash bench/measure-growth.sh [build] [baseline tricrux] [largest N] [runs]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
baseline=${2:-}
largest=${3:-254800}
runs=${4:-5}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$(nproc)" --target tricrux >/dev/null
exe=$(realpath "$build/tricrux")
[ -z "$baseline" ] || baseline=$(realpath "$baseline")
library=$(realpath tests/data/ldraw-library)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
median() { sort -g | awk '{v[NR] = $1} END {print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
# One run: "seconds KiB" of the whole process, the seconds to the microsecond (GNU time's %e has
# two decimals, too few at the smaller sizes; its start is in them, as in every run).
timed() {
  local start=${EPOCHREALTIME/[^0-9]/.}  # (a decimal comma in some locales)
  /usr/bin/time -f '%M' -o "$work/t" "$@" >/dev/null 2>&1 </dev/null
  awk -v a="$start" -v b="${EPOCHREALTIME/[^0-9]/.}" -v k="$(cat "$work/t")" 'BEGIN {printf "%.4f %s\n", b - a, k}'
}
printf '%-8s %-7s %8s %9s %8s\n' size kind "wall s" "peak MiB" "A/B"
for n in 1400 16800 31500 63700 126000 254800; do
  [ "$n" -le "$largest" ] || continue
  for kind in dense sparse; do
    mkdir -p "$work/$kind"
    bash bench/pairs/rows.sh "$n" "$work/$kind" "$kind"
    cd "$work/$kind"
    : >"$work/a" && : >"$work/ratios"
    for ((r = 0; r < runs; r++)); do
      a=$(timed "$exe" -L "$library" "wall_$n.ldr" "round_$n.ldr" a.ldr)
      echo "$a" >>"$work/a"
      if [ -n "$baseline" ]; then
        b=$(timed "$baseline" -L "$library" "wall_$n.ldr" "round_$n.ldr" b.ldr)
        awk -v a="${a% *}" -v b="${b% *}" 'BEGIN {if (a > 0 && b > 0) print a / b}' >>"$work/ratios"
      fi
    done
    cd - >/dev/null
    wall=$(cut -d' ' -f1 "$work/a" | median)
    peak=$(cut -d' ' -f2 "$work/a" | median | awk '{printf "%.1f", $1 / 1024}')
    ratio=$([ -s "$work/ratios" ] && median <"$work/ratios" | awk '{printf "%.2f", $1}' || echo -)
    printf '%-8s %-7s %8s %9s %8s\n' "$n" "$kind" "$wall" "$peak" "$ratio"
  done
done
