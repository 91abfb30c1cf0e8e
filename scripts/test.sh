#!/usr/bin/env bash
# Installs what is missing, builds owlwatch and runs every test: the main test suite (build/), the
# engine tests under ThreadSanitizer (build-tsan/) and the fuzz targets for a bounded time
# (build-fuzz/). Each part runs even when one before it failed; a summary line per part follows,
# and the closing line is "test.sh: PASSED" or "test.sh: FAILED (parts…)", with exit status 1.
set -uo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh --test || exit 1

jobs=$(nproc)
werror=OFF
if [ "${CI:-}" = "true" ]; then
    werror=ON
fi

summary=()
failed=()
# run_part NAME COMMAND…: runs the command, times it and records its outcome.
run_part() {
    local name=$1
    shift
    echo "== $name"
    local start=$SECONDS status=0
    "$@" || status=$?
    local took=$((SECONDS - start))
    if [ "$status" -eq 0 ]; then
        summary+=("$(printf '%-6s %-36s %5d s' PASS "$name" "$took")")
    else
        summary+=("$(printf '%-6s %-36s %5d s (exit %d)' FAIL "$name" "$took" "$status")")
        failed+=("$name")
    fi
}

main_suite() {
    # The benchmarks are named too: a build folder set up without tests keeps OWLWATCH_BENCH off.
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOWLWATCH_TESTS=ON \
        -DOWLWATCH_BENCH=ON -DOWLWATCH_WERROR=$werror &&
        cmake --build build -j "$jobs" &&
        # e2e tests mostly wait on their two-minute runs: twice as many side by side as cores.
        ctest --test-dir build --output-on-failure -j "$((jobs * 2))" --timeout 600
}

tsan_suite() {
    cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOWLWATCH_CORE_ONLY=ON \
        -DOWLWATCH_SANITIZE=thread -DOWLWATCH_BENCH=OFF -DOWLWATCH_WERROR=$werror &&
        cmake --build build-tsan -j "$jobs" --target session_tests &&
        TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" build-tsan/tests/session_tests --gtest_brief=1
}

fuzz_targets() {
    CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DOWLWATCH_CORE_ONLY=ON -DOWLWATCH_FUZZ=ON -DOWLWATCH_BENCH=OFF \
        -DOWLWATCH_SANITIZE=address,undefined -DOWLWATCH_WERROR=OFF &&
        cmake --build build-fuzz -j "$jobs" &&
        scripts/run-fuzzers.sh build-fuzz "${OWLWATCH_FUZZ_SECONDS:-30}"
}

run_part "test suite (build/)" main_suite
run_part "ThreadSanitizer tests (build-tsan/)" tsan_suite
run_part "fuzz targets (build-fuzz/)" fuzz_targets

echo "== summary"
printf '%s\n' "${summary[@]}"
if [ ${#failed[@]} -eq 0 ]; then
    echo "test.sh: PASSED"
    exit 0
fi
echo "test.sh: FAILED ($(IFS=,; echo "${failed[*]}" | sed 's/,/, /g'))"
exit 1
