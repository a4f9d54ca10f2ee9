#!/usr/bin/env bash
# `cmake --install` puts the program and its manual page under a prefix, the installed program
# runs the bundled example, and the manual page renders without a warning.
set -euo pipefail
build=$1
source=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null
test -x "$prefix/bin/tricrux" || { echo "no bin/tricrux under the prefix"; exit 1; }
test -x "$prefix/bin/tricrux-flatten" || { echo "no bin/tricrux-flatten under the prefix"; exit 1; }
for page in "$prefix"/share/man/man1/tricrux.1 "$prefix"/share/man/man1/tricrux-flatten.1; do
  test -f "$page" || { echo "no $page under the prefix"; exit 1; }
done

cd "$prefix"
"$prefix/bin/tricrux" "$source/examples/cylinder.ldr" "$source/examples/plate.ldr" cut.ldr \
  </dev/null >console.txt
grep -q '^2 24 ' cut.ldr || { echo "the installed program wrote no cut"; exit 1; }

for page in "$prefix"/share/man/man1/tricrux.1 "$prefix"/share/man/man1/tricrux-flatten.1; do
  warnings=$(groff -t -man -Tutf8 -ww -z "$page" 2>&1)
  [ -z "$warnings" ] || { echo "manual page warnings in $page: $warnings"; exit 1; }
  if command -v man >/dev/null; then
    man -l "$page" 2>&1 | grep -q 'EXIT STATUS' || { echo "man -l does not render $page"; exit 1; }
  fi
done
"$prefix/bin/tricrux-flatten" --version | grep -q '^tricrux-flatten 1.1$' ||
  { echo "the installed tricrux-flatten does not run"; exit 1; }
echo "installed and ran: $(tail -n 1 console.txt)"
