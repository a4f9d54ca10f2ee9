#!/usr/bin/env bash
# Draws two models and the cut between them into one PNG with LeoCAD, headless.
#   scripts/preview.sh MODEL1 MODEL2 CUT OUT.png [WIDTH HEIGHT]
# Needs leocad and xvfb-run (Debian packages leocad, xvfb and xauth). No LDraw parts library is
# needed: only the files' own lines of type 2, 3 and 4 are drawn.
set -euo pipefail

if [ $# -ne 4 ] && [ $# -ne 6 ]; then
  echo "usage: scripts/preview.sh MODEL1 MODEL2 CUT OUT.png [WIDTH HEIGHT]" >&2
  exit 2
fi
model1=$1 model2=$2 cut=$3 out=$4
width=${5:-1024} height=${6:-768}
for tool in leocad xvfb-run; do
  if ! command -v "$tool" >/dev/null; then
    echo "preview: $tool is not installed (apt-get install leocad xvfb xauth)" >&2
    exit 1
  fi
done
for f in "$model1" "$model2" "$cut"; do
  [ -r "$f" ] || { echo "preview: cannot read $f" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# LeoCAD draws a file's own lines only when the file is a sub-model of an MPD file, so the three
# files become sub-models of one. Every line is recoloured: the models translucent (33 blue,
# 46 yellow) so the cut on their surfaces stays visible, the cut in red (4).
own_lines() {  # FILE COLOUR: its lines of type 2, 3 and 4 in that colour
  awk -v colour="$2" '$1 == "2" || $1 == "3" || $1 == "4" { $2 = colour; print }' "$1"
}
mpd=$work/preview.mpd
{
  echo "0 FILE preview.ldr"
  for part in model1 model2 cut; do echo "1 16 0 0 0 1 0 0 0 1 0 0 0 1 $part.ldr"; done
  echo "0 NOFILE"
  echo "0 FILE model1.ldr"; own_lines "$model1" 33; echo "0 NOFILE"
  echo "0 FILE model2.ldr"; own_lines "$model2" 46; echo "0 NOFILE"
  echo "0 FILE cut.ldr"; own_lines "$cut" 4; echo "0 NOFILE"
} >"$mpd"

# LeoCAD's zoom-to-fit ignores a model's own lines: aim the camera at the bounding box of all
# three, from above and to the side (LDraw's y axis points down).
read -r cx cy cz size < <(
  cat "$model1" "$model2" "$cut" | awk '
    $1 == "2" || $1 == "3" || $1 == "4" {
      n = ($1 == "2") ? 2 : ($1 == "3") ? 3 : 4
      for (i = 0; i < n; i++) for (k = 0; k < 3; k++) {
        v = $(3 + 3 * i + k) + 0
        if (!seen[k] || v < lo[k]) lo[k] = v
        if (!seen[k] || v > hi[k]) hi[k] = v
        seen[k] = 1
      }
    }
    END {
      if (!seen[0]) { print 0, 0, 0, 1; exit }
      s = 0
      for (k = 0; k < 3; k++) if (hi[k] - lo[k] > s) s = hi[k] - lo[k]
      if (s <= 0) s = 1
      printf "%.6f %.6f %.6f %.6f\n", (lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, (lo[2] + hi[2]) / 2, s
    }')
camera=$(awk -v cx="$cx" -v cy="$cy" -v cz="$cz" -v s="$size" 'BEGIN {
  d = 2.5 * s
  printf "%.6f %.6f %.6f %.6f %.6f %.6f 0 -1 0 1 %.6f",
    cx + 0.55 * d, cy - 0.6 * d, cz - 0.6 * d, cx, cy, cz, 5 * d
}')
read -r px py pz tx ty tz ux uy uz near far <<<"$camera"

png=$work/preview.png
export XDG_RUNTIME_DIR=$work HOME=$work
xvfb-run -a -s "-screen 0 ${width}x${height}x24" \
  leocad -i "$png" -w "$width" -h "$height" \
  --camera-position-ldraw "$px" "$py" "$pz" "$tx" "$ty" "$tz" "$ux" "$uy" "$uz" \
  --orthographic --zplanes "$near" "$far" --line-width 3 "$mpd" >"$work/leocad.log" 2>&1 || true

# LeoCAD's exit status is 0 even when it could not load the file: the picture is the proof.
if [ ! -s "$png" ]; then
  echo "preview: LeoCAD wrote no picture" >&2
  tail -n 20 "$work/leocad.log" >&2
  exit 1
fi
cp "$png" "$out"
echo "preview: wrote $out (${width}x${height})"
