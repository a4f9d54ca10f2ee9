#!/usr/bin/env bash
# The tables are fixed and set up once, so the number of heap allocations of a run (stdio's own
# buffers) must be the same for an empty pair of models and for two 1000-triangle models.
set -euo pipefail
exe=$1
examples=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

allocations() {
  valgrind --tool=memcheck "$exe" "$@" 2>&1 >/dev/null </dev/null |
    sed -n 's/.*total heap usage: \([0-9,]*\) allocs.*/\1/p' | tr -d ,
}

: >"$dir/empty.ldr"
empty=$(allocations "$dir/empty.ldr" "$dir/empty.ldr" "$dir/out1.ldr")
full=$(allocations "$examples/tube_a.ldr" "$examples/tube_b.ldr" "$dir/out2.ldr")
echo "heap allocations: empty pair ${empty:-?}, 1000 x 1000 pair ${full:-?}"
[ -n "$empty" ] && [ "$empty" = "$full" ]
