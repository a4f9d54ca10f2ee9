#!/usr/bin/env bash
# Writes a placed pair of about N triangles a side from the bundled library into FOLDER: a wall of
# Bricks 2 x 4 (700 triangles each) side by side, and a row of Bricks 2 x 2 Round (624 each)
# pushed half into its long face, spread evenly along it ("dense": they cut through each other
# along the whole length). With "sparse", the row runs away from the wall's face instead, square
# to it, and only its first brick is pushed into the wall: the models meet in one small place.
#   bash bench/pairs/rows.sh N FOLDER [sparse]   -> FOLDER/wall_N.ldr, FOLDER/round_N.ldr
set -euo pipefail
n=$1
folder=$2
kind=${3:-dense}
bricks=$(((n + 699) / 700))
rounds=$(((n + 623) / 624))
{
  echo "0 A wall of $bricks Bricks 2 x 4"
  for ((i = 0; i < bricks; i++)); do echo "1 16 $((80 * i)) 0 0 1 0 0 0 1 0 0 0 1 3001.dat"; done
} >"$folder/wall_$n.ldr"
{
  echo "0 A row of $rounds Bricks 2 x 2 Round pushed half into the wall"
  for ((j = 0; j < rounds; j++)); do
    if [ "$kind" = sparse ]; then
      echo "1 4 0 -8 $((-20 - 60 * j)) 1 0 0 0 1 0 0 0 1 3941.dat"
    else
      x=$(awk -v j="$j" -v b="$bricks" -v r="$rounds" 'BEGIN {printf "%g", -40 + 80 * b * (j + 0.5) / r}')
      echo "1 4 $x -8 -20 1 0 0 0 1 0 0 0 1 3941.dat"
    fi
  done
} >"$folder/round_$n.ldr"
