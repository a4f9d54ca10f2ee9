#!/usr/bin/env bash
# Installs what the machine lacks (scripts/setup.sh), then builds and runs every test of the
# project:
#   1. the default build and its whole CTest suite;
#   2. the geometry tests again with Clang at -O3 -march=native: a compiler or flag that fuses or
#      reorders the arithmetic fails the exactness tables here;
#   3. the whole suite again under the address and undefined-behaviour sanitizers;
#   4. the Windows programs and the portable suites, cross-built with MinGW-w64 and run under Wine;
#   5. the page (scripts/build-web.sh), driven in headless Chromium against the native programs;
#   6. each libFuzzer harness for FUZZ_SECONDS (default 60) from the seed corpus, ten seconds at
#      most an input; any finding (a crash, a sanitizer's report, a slow input) fails the run
#      (the input that found it is kept and named).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
fuzz_seconds=${FUZZ_SECONDS:-60}
# Each stage's header says how long the run has taken so far.
stage() { echo "== $* (at $((SECONDS / 60)) min $((SECONDS % 60)) s)"; }

source scripts/setup.sh
tricrux_setup

stage "default build: all tests"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

stage "Clang -O3 -march=native: geometry tests"
cmake -S . -B build-clang -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_CXX_FLAGS="-O3 -march=native" -DTRICRUX_GEOMETRY_TESTS_ONLY=ON
cmake --build build-clang -j "$jobs"
ctest --test-dir build-clang --output-on-failure -j "$jobs"

stage "address + undefined sanitizers: all tests"
# At -O1, as the sanitizers are meant to run, with line tables alone: on two cores the build takes
# little more than half the time of -O2 -g (3.5 min against 6); every check runs as before. The
# test programs' own sources at -Og build in half the time again (and run no slower).
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" \
  -DTRICRUX_SANITIZE=ON -DTRICRUX_TEST_CODE_OG=ON
cmake --build build-asan -j "$jobs"
ctest --test-dir build-asan --output-on-failure -j "$jobs"

stage "Windows: the cross build, every test under Wine"
cmake -S . -B build-win -DCMAKE_BUILD_TYPE=Release -DTRICRUX_TEST_CODE_OG=ON \
  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DTRICRUX_NATIVE_BUILD="$PWD/build"
cmake --build build-win -j "$jobs"
cmake/wine.sh --start  # one prefix and one server for every test of the stage
trap 'cmake/wine.sh --stop || true' EXIT
# Wine's loader now and then fails an assertion as a process ends and loses its status: a test
# that fails may run up to three times in this stage.
ctest --test-dir build-win --output-on-failure -j "$jobs" --repeat until-pass:3
cmake/wine.sh --stop || true
trap - EXIT

stage "the page: compiled with Emscripten, driven in headless Chromium"
bash scripts/build-web.sh
# With no locale at all, as a fresh machine has: the test sets the one its browser needs.
env -u LANG -u LC_ALL -u LC_CTYPE node tests/web/page_test.mjs --site build-web/site \
  --tricrux build/tricrux --flatten build/tricrux-flatten

stage "fuzzers: ${fuzz_seconds} s each"
cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DTRICRUX_FUZZ=ON -DTRICRUX_TESTS=OFF
cmake --build build-fuzz -j "$jobs"
work=$(mktemp -d)
names=(reader scan pair_test run flatten apart split trim)
pids=()
for name in "${names[@]}"; do
  # New inputs go to a scratch corpus: the seeds in the repo stay as they are.
  mkdir -p "$work/$name"
  # A slow input is a finding too: no input of a few kilobytes may take ten seconds.
  build-fuzz/fuzz/fuzz_$name -max_total_time="$fuzz_seconds" -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$work/$name/" "$work/$name" "fuzz/corpus/$name" >"$work/$name.log" 2>&1 &
  pids+=($!)
done
failed=0
for i in "${!names[@]}"; do
  name=${names[$i]}
  if wait "${pids[$i]}"; then
    echo "fuzz_$name: $(grep -o 'stat::number_of_executed_units: [0-9]*' "$work/$name.log" | grep -o '[0-9]*$') executions, no finding"
  else
    failed=1
    echo "fuzz_$name: FINDING (input kept in $work/$name/)"
    tail -n 40 "$work/$name.log"
  fi
done
[ "$failed" = 0 ]
echo "all test stages passed in $((SECONDS / 60)) min $((SECONDS % 60)) s"
