#!/usr/bin/env bash
# Builds the page into build-web/site/: static files only, nothing fetched from another site when
# it runs. Installs what the machine lacks first (Emscripten, Debian's acorn for its optimiser,
# Node and npm), as the test command does.
#
#   bash scripts/build-web.sh          then   python3 -m http.server -d build-web/site
#
# The site holds index.html, page.js, worker.js and style.css from web/; tricrux and
# tricrux-flatten compiled to WebAssembly from the same sources as the native programs; and the
# three.js modules the page imports, copied from the version pinned in web/package-lock.json.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

source scripts/setup.sh
tricrux_setup "${tricrux_web_packages[@]}"

# Emscripten's JavaScript optimiser needs acorn, which Debian installs as a Node module here.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}

echo "== the programs, compiled to WebAssembly"
emcmake cmake -S . -B build-web/cmake -DCMAKE_BUILD_TYPE=Release -DTRICRUX_TESTS=OFF >/dev/null
cmake --build build-web/cmake -j "$jobs" --target tricrux tricrux-flatten

echo "== the drawing library, from the pinned version"
# npm ci installs exactly what the lock file names; no script of a package is run.
(cd web && npm ci --no-audit --no-fund --ignore-scripts --loglevel=error)

site=build-web/site
rm -rf "$site"
mkdir -p "$site/vendor/three/addons/controls" "$site/vendor/three/addons/lines"
cp web/index.html web/page.js web/worker.js web/style.css "$site/"
cp build-web/cmake/tricrux.js build-web/cmake/tricrux.wasm \
   build-web/cmake/tricrux-flatten.js build-web/cmake/tricrux-flatten.wasm "$site/"
three=web/node_modules/three
cp "$three/build/three.module.js" "$three/build/three.core.js" "$three/LICENSE" \
   "$site/vendor/three/"
cp "$three/examples/jsm/controls/OrbitControls.js" "$site/vendor/three/addons/controls/"
cp "$three/examples/jsm/lines/LineMaterial.js" "$three/examples/jsm/lines/LineSegments2.js" \
   "$three/examples/jsm/lines/LineSegmentsGeometry.js" "$site/vendor/three/addons/lines/"
cp LICENSE "$site/LICENSE.txt"
# The zip reader, loaded by the worker only when a library's zip file is chosen.
mkdir -p "$site/zip"
cp web/node_modules/@zip.js/zip.js/dist/zip.min.js web/node_modules/@zip.js/zip.js/LICENSE "$site/zip/"

echo "site: $site ($(du -sk "$site" | cut -f1) KiB in $(find "$site" -type f | wc -l) files)"
echo "open it: python3 -m http.server -d $site   (then the address it prints)"
