#!/usr/bin/env bash
# Every example of the README runs as written: each line of an indented block that starts with
# ./build/tricrux or ./build/tricrux-flatten (after "$ " perhaps) runs from a copy of the
# project's examples and test data, with the build's programs, and succeeds; the console report
# and the cut file that the README shows are what the worked example prints and writes.
set -euo pipefail
build=$1
source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/build" "$work/tests"
cp -r "$source/examples" "$work/"
ln -s "$source/tests/data" "$work/tests/data"
ln -s "$build/tricrux" "$work/build/tricrux"
ln -s "$build/tricrux-flatten" "$work/build/tricrux-flatten"
cd "$work"

failed=0
ran=0
# The README's indented example lines, in order.
while IFS= read -r line; do
  command=${line#\$ }
  ran=$((ran + 1))
  if ! bash -c "$command" >"$work/out.txt" 2>"$work/err.txt" </dev/null; then
    echo "FAILED: $command"
    tail -n 5 "$work/out.txt" "$work/err.txt"
    failed=1
  fi
done < <(sed -n 's/^    \(\$ \)\{0,1\}\(\.\/build\/tricrux.*\)$/\2/p' "$source/README.md")
[ "$ran" -ge 6 ] || { echo "only $ran examples found in the README"; exit 1; }

# The worked example's report and file as the README shows them.
shown() {  # the indented block after the line that holds $1, up to the first unindented line
  awk -v start="$1" 'found && /^    / {print substr($0, 5); started = 1; next}
                     started && NF {exit} started {print ""; next}
                     index($0, start) {found = 1}' "$source/README.md" |
    sed -e :a -e '/^\n*$/{$d;N;ba' -e '}'
}
./build/tricrux examples/worked/quad.ldr examples/worked/upright.ldr build/cut.ldr >report.txt </dev/null
if ! diff <(shown '$ ./build/tricrux examples/worked/quad.ldr') report.txt; then
  echo "FAILED: the README's console report is not what the worked example prints"; failed=1
fi
if ! diff <(shown 'and writes `build/cut.ldr`:') build/cut.ldr; then
  echo "FAILED: the README's cut file is not what the worked example writes"; failed=1
fi
echo "README: $ran examples run"
exit $failed
