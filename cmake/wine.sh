#!/usr/bin/env bash
# Runs a Windows program under Wine in the project's own prefix, quietly and without waiting for
# any installer dialog: the cross build's tests run through it.
#   cmake/wine.sh PROGRAM.exe [ARGUMENTS...]
#   cmake/wine.sh --start   makes the prefix if needed and keeps one Wine server running
#   cmake/wine.sh --stop    ends that server
# The prefix is TRICRUX_WINEPREFIX, by default ~/.cache/tricrux-wine; it is made on first use.
set -euo pipefail
export WINEPREFIX=${TRICRUX_WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/tricrux-wine}
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  wineboot -i >/dev/null 2>&1 </dev/null || true
  wineserver -w
fi
case ${1:-} in
  --start)
    # The server and Wine's own services start here, on /dev/null: started by a test instead,
    # they would hold that test's output pipes open, and its runner would wait for ever.
    # (A server already running, from an earlier stage or another run, serves as well.)
    wineserver -p </dev/null >/dev/null 2>&1 || true
    wine cmd /c exit </dev/null >/dev/null 2>&1 || true
    exit 0 ;;
  --stop) exec wineserver -k ;;
esac
exec wine "$@"
