#!/usr/bin/env bash
# `cpack -G DEB` makes tricrux_<version>_<arch>.deb; it unpacks into a scratch root with the
# programs in usr/bin, gzipped manual pages, the copyright file and the changelog; the unpacked
# program cuts an example; lintian finds no error in the package.
set -euo pipefail
build=$1
source=$2
command -v dpkg-deb >/dev/null || { echo "dpkg-deb missing: skipped"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; exit 1; }
debs=("$work"/out/tricrux_*_*.deb)
[ ${#debs[@]} = 1 ] && [ -f "${debs[0]}" ] || { echo "no tricrux_<version>_<arch>.deb"; exit 1; }
deb=${debs[0]}
echo "package: $(basename "$deb")"

dpkg-deb -x "$deb" "$work/root"
for f in usr/bin/tricrux usr/bin/tricrux-flatten usr/share/man/man1/tricrux.1.gz \
  usr/share/man/man1/tricrux-flatten.1.gz usr/share/doc/tricrux/copyright \
  usr/share/doc/tricrux/changelog.gz; do
  [ -f "$work/root/$f" ] || { echo "the package lacks /$f"; exit 1; }
done
gzip -t "$work/root/usr/share/man/man1/tricrux.1.gz" "$work/root/usr/share/man/man1/tricrux-flatten.1.gz"
dpkg-deb -f "$deb" Depends | grep -q libc6 || { echo "no computed dependency on libc6"; exit 1; }

cd "$work"
"$work/root/usr/bin/tricrux" "$source/examples/cylinder.ldr" "$source/examples/plate.ldr" \
  cut.ldr </dev/null >console.txt
grep -q '^2 24 ' cut.ldr || { echo "the unpacked program wrote no cut"; exit 1; }
echo "unpacked and ran: $(tail -n 1 console.txt)"
"$work/root/usr/bin/tricrux-flatten" --version | grep -q '^tricrux-flatten 1.1$' ||
  { echo "the unpacked tricrux-flatten does not run"; exit 1; }

if command -v lintian >/dev/null; then
  lintian "$deb" 2>/dev/null | tee lintian.txt
  ! grep -q '^E: ' lintian.txt || { echo "lintian reports errors"; exit 1; }
else
  echo "lintian missing: the package was not checked"
fi
