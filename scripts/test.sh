#!/usr/bin/env bash
# Builds and runs every test of the project.
#   1. the default build (GCC or the system compiler) and its whole CTest suite;
#   2. the geometry tests again with Clang at -O3 -march=native: a compiler or flag that fuses or
#      reorders the arithmetic fails the exactness tables here.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

echo "== default build: all tests"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

echo "== Clang -O3 -march=native: geometry tests"
cmake -S . -B build-clang -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_CXX_FLAGS="-O3 -march=native" -DTRICRUX_GEOMETRY_TESTS_ONLY=ON
cmake --build build-clang -j "$jobs"
ctest --test-dir build-clang --output-on-failure -j "$jobs"
