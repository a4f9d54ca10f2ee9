#!/usr/bin/env bash
# `cpack -G ZIP` in the Windows build folder makes tricrux-<version>-win64.zip with both programs,
# the README, the licence and the manual pages as text; the programs need no DLL beside them
# (only Windows' own), and the unpacked tricrux.exe cuts an example under Wine.
set -euo pipefail
build=$1
source=$2
emulator=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cpack -G ZIP --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; exit 1; }
zip=("$work"/out/tricrux-*-win64.zip)
[ -f "${zip[0]}" ] || { echo "no tricrux-<version>-win64.zip"; exit 1; }
echo "archive: $(basename "${zip[0]}")"
python3 - "${zip[0]}" <<'PY'
import sys, zipfile
names = sorted(n.split("/", 1)[1] for n in zipfile.ZipFile(sys.argv[1]).namelist())
print("contents:", " ".join(names))
wanted = ["LICENSE", "README.md", "tricrux-flatten.exe", "tricrux-flatten.txt", "tricrux.exe",
          "tricrux.txt"]
sys.exit(0 if names == wanted else f"expected {wanted}")
PY
python3 -c "import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])" \
  "${zip[0]}" "$work/unpacked"
top=$(echo "$work"/unpacked/tricrux-*-win64)

# Windows' own DLLs only: nothing of the compiler's runtime may be needed beside the programs.
for exe in "$top/tricrux.exe" "$top/tricrux-flatten.exe"; do
  dlls=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/.*DLL Name: //p' | tr 'A-Z' 'a-z' |
    sort | tr '\n' ' ')
  echo "$(basename "$exe") imports: $dlls"
  for dll in $dlls; do
    case $dll in kernel32.dll | msvcrt.dll | shell32.dll | user32.dll | advapi32.dll) ;;
      *) echo "$(basename "$exe") needs $dll"; exit 1 ;;
    esac
  done
done

cd "$work"
"$emulator" "$top/tricrux.exe" "$source/examples/cylinder.ldr" "$source/examples/plate.ldr" \
  cut.ldr </dev/null >console.txt
grep -q '^2 24 ' cut.ldr || { echo "the unpacked tricrux.exe wrote no cut"; exit 1; }
echo "unpacked and ran: $(tail -n 1 console.txt | tr -d '\r')"
