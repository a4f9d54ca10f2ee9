#!/usr/bin/env bash
# Installs the Debian packages that the test command needs and that this machine lacks: as root
# directly, otherwise through sudo; without either it prints the one apt-get line to run and
# fails. Sourced by scripts/test.sh; `bash scripts/setup.sh` alone only installs.

# The page (scripts/build-web.sh): Emscripten, whose optimiser runs on Node with Debian's acorn,
# and npm for the drawing library. Node's own package may come from elsewhere and bring npm.
tricrux_web_packages=(emscripten node-acorn nodejs)
command -v npm >/dev/null || tricrux_web_packages+=(npm)

tricrux_packages=(
  g++ clang cmake make python3          # the builds and the scripts
  libgtest-dev libgmock-dev googletest  # GoogleTest (its sources also cross-build for Windows)
  libbenchmark-dev                      # Google Benchmark
  libclang-rt-14-dev                    # libFuzzer and the sanitizers' runtime for Clang
  valgrind time                         # instruction counts, allocations, peak resident size
  groff-base man-db                     # the manual pages
  dpkg-dev file lintian                 # the Debian package: shlibdeps (which needs file), its check
  g++-mingw-w64-x86-64-posix wine wine64  # the Windows build and running its tests
  leocad xvfb xauth                     # the preview picture, drawn headless
  "${tricrux_web_packages[@]}" chromium  # the page, and the browser that tests it
)

# The packages of the arguments (default: every package above) that are not installed.
tricrux_missing_packages() {
  local p
  for p in "${@:-${tricrux_packages[@]}}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || echo "$p"
  done
}

# Installs the missing packages of the arguments (default: every package above).
tricrux_setup() {
  local wanted=("${@:-${tricrux_packages[@]}}")
  if ! command -v dpkg-query >/dev/null; then
    echo "setup: not a Debian machine; install by hand: ${wanted[*]}" >&2
    return 1
  fi
  local missing
  missing=$(tricrux_missing_packages "${wanted[@]}" | tr '\n' ' ')
  [ -z "$missing" ] && return 0
  local sudo=()
  if [ "$(id -u)" != 0 ]; then
    if command -v sudo >/dev/null; then
      sudo=(sudo)
    else
      echo "setup: missing packages; as root, run:" >&2
      echo "  apt-get install -y --no-install-recommends $missing" >&2
      return 1
    fi
  fi
  echo "== setup: installing $missing"
  # No question may wait for an answer: CI has no standard input.
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q </dev/null
  # shellcheck disable=SC2086
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -q --no-install-recommends $missing </dev/null
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -euo pipefail
  tricrux_setup
fi
