#!/usr/bin/env bash
# Builds the page into build-web/site/: static files only, nothing fetched from another site when
# it runs. Installs what the machine lacks first (Emscripten, Debian's acorn for its optimiser,
# Node and npm), as the test command does.
#
#   bash scripts/build-web.sh          then   python3 -m http.server -d build-web/site
#
# The site holds index.html and style.css from web/, page.js bundled with the parts of three.js
# it uses and worker.js (esbuild, both pinned in web/package-lock.json); tricrux compiled to
# WebAssembly from the same sources as the native program; and the zip reader that the worker
# loads when a library's zip file is chosen.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

source scripts/setup.sh
tricrux_setup "${tricrux_web_packages[@]}"

# Emscripten's JavaScript optimiser needs acorn, which Debian installs as a Node module here.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}

echo "== the programs, compiled to WebAssembly"
emcmake cmake -S . -B build-web/cmake -DCMAKE_BUILD_TYPE=Release -DTRICRUX_TESTS=OFF >/dev/null
cmake --build build-web/cmake -j "$jobs" --target tricrux

echo "== the drawing library, from the pinned version"
# npm ci installs exactly what the lock file names; no script of a package is run.
(cd web && npm ci --no-audit --no-fund --ignore-scripts --loglevel=error)

site=build-web/site
rm -rf "$site"
mkdir -p "$site/zip"
cp web/index.html web/style.css "$site/"
cp build-web/cmake/tricrux.wasm "$site/"
# The page bundled with the parts of three.js it uses (their licence comments kept at the end),
# the worker with fflate's inflate (the zip's entries unpacked as the program reads them), and
# the program's loader minified: the first load carries only what runs.
esbuild=web/node_modules/.bin/esbuild
"$esbuild" web/page.js --bundle --format=esm --minify --log-level=warning --outfile="$site/page.js"
"$esbuild" web/worker.js --bundle --format=iife --minify --log-level=warning --outfile="$site/worker.js"
"$esbuild" build-web/cmake/tricrux.js --minify --log-level=warning --outfile="$site/tricrux.js"
cp web/node_modules/three/LICENSE "$site/LICENSE-three.txt"
cp web/node_modules/fflate/LICENSE "$site/LICENSE-fflate.txt"
cp LICENSE "$site/LICENSE.txt"
# The zip reader, loaded by the worker only when a library's zip file is chosen.
cp web/node_modules/@zip.js/zip.js/dist/zip.min.js web/node_modules/@zip.js/zip.js/LICENSE "$site/zip/"

echo "site: $site ($(du -sk "$site" | cut -f1) KiB in $(find "$site" -type f | wc -l) files)"
echo "open it: python3 -m http.server -d $site   (then the address it prints)"
