#!/usr/bin/env bash
# Tricrux against a yardstick: flatten mode (tricrux -L tests/data/ldraw-library, the whole
# process, flattening included) against bench/peer/box_filtered_peer.cpp (CGAL's exact kernel on
# the candidates of its box intersection, on the same triangles flattened beforehand), on the
# walls and rows of bench/pairs/rows.sh, dense and sparse, at about 1,400 to 254,800 triangles a
# side: the medians of runs taken in turn and the median of their ratios, and the time to read and
# flatten both models (tricrux-flatten, each). Needs libcgal-dev.
#   bash bench/measure-peer.sh [build] [largest N] [runs]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
largest=${2:-254800}
runs=${3:-3}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$(nproc)" --target tricrux tricrux-flatten >/dev/null
exe=$(realpath "$build/tricrux")
flatten=$(realpath "$build/tricrux-flatten")
library=$(realpath tests/data/ldraw-library)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# CGAL's interval arithmetic needs the rounding mode respected.
g++ -std=c++17 -O2 -DNDEBUG -frounding-math bench/peer/box_filtered_peer.cpp -o "$work/peer" -lgmp -lmpfr
median() { sort -g | awk '{v[NR] = $1} END {print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
# Wall seconds of one run, to the microsecond (GNU time's %e has two decimals, which at the
# smaller sizes is a third of a run).
seconds() {
  local start=${EPOCHREALTIME/[^0-9]/.}  # (a decimal comma in some locales)
  "$@" >/dev/null 2>&1 </dev/null
  awk -v a="$start" -v b="${EPOCHREALTIME/[^0-9]/.}" 'BEGIN {printf "%.4f\n", b - a}'
}
printf '%-8s %-7s %10s %8s %8s %10s\n' size kind "tricrux s" "peer s" ratio "flatten s"
for n in 1400 16800 31500 63700 126000 254800; do
  [ "$n" -le "$largest" ] || continue
  for kind in dense sparse; do
    dir="$work/$kind$n"
    mkdir -p "$dir"
    bash bench/pairs/rows.sh "$n" "$dir" "$kind"
    cd "$dir"
    flat=$(seconds sh -c "'$flatten' -L '$library' wall_$n.ldr w.ldr && '$flatten' -L '$library' round_$n.ldr r.ldr")
    : >a && : >b && : >ratios
    for ((r = 0; r < runs; r++)); do
      ta=$(seconds "$exe" -L "$library" "wall_$n.ldr" "round_$n.ldr" cut.ldr)
      tb=$(seconds "$work/peer" w.ldr r.ldr)
      echo "$ta" >>a && echo "$tb" >>b
      awk -v a="$ta" -v b="$tb" 'BEGIN {if (a > 0 && b > 0) print a / b}' >>ratios
    done
    ratio=$([ -s ratios ] && median <ratios | awk '{printf "%.3f", $1}' || echo -)
    printf '%-8s %-7s %10s %8s %8s %10s\n' "$n" "$kind" "$(median <a)" "$(median <b)" "$ratio" "$flat"
    cd - >/dev/null
  done
done
