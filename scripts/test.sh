#!/usr/bin/env bash
# Installs what is missing, builds owlwatch and runs every test:
# the main test suite, the engine tests under ThreadSanitizer, and the fuzz targets for a bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

jobs=$(nproc)
werror=OFF
if [ "${CI:-}" = "true" ]; then
    werror=ON
fi

echo "== build and test (build/)"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOWLWATCH_WERROR=$werror
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs" --timeout 600

echo "== engine tests under ThreadSanitizer (build-tsan/)"
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOWLWATCH_CORE_ONLY=ON \
    -DOWLWATCH_SANITIZE=thread -DOWLWATCH_BENCH=OFF -DOWLWATCH_WERROR=$werror
cmake --build build-tsan -j "$jobs" --target session_tests
if [ -x build-tsan/tests/session_tests ]; then
    TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" build-tsan/tests/session_tests --gtest_brief=1
fi

echo "== fuzz targets under AddressSanitizer and UBSan (build-fuzz/)"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DOWLWATCH_CORE_ONLY=ON -DOWLWATCH_FUZZ=ON -DOWLWATCH_BENCH=OFF \
    -DOWLWATCH_SANITIZE=address,undefined -DOWLWATCH_WERROR=OFF
cmake --build build-fuzz -j "$jobs"
scripts/run-fuzzers.sh build-fuzz "${OWLWATCH_FUZZ_SECONDS:-30}"
