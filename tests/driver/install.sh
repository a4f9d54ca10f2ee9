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
page=$prefix/share/man/man1/tricrux.1
test -f "$page" || { echo "no share/man/man1/tricrux.1 under the prefix"; exit 1; }

cd "$prefix"
"$prefix/bin/tricrux" "$source/examples/cylinder.ldr" "$source/examples/plate.ldr" cut.ldr \
  </dev/null >console.txt
grep -q '^2 24 ' cut.ldr || { echo "the installed program wrote no cut"; exit 1; }

warnings=$(groff -t -man -Tutf8 -ww -z "$page" 2>&1)
[ -z "$warnings" ] || { echo "manual page warnings: $warnings"; exit 1; }
if command -v man >/dev/null; then
  man -l "$page" 2>&1 | grep -q 'EXIT STATUS' || { echo "man -l does not render the page"; exit 1; }
fi
echo "installed and ran: $(tail -n 1 console.txt)"
