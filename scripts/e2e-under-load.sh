#!/usr/bin/env bash
# Runs the e2e tests RUNS times in a row on the given cores while as many CPU hogs as cores
# (stress-ng --cpu) keep those cores busy, and reports every failure with its test.
#
#   scripts/e2e-under-load.sh CORES RUNS [BUILD_DIR]
#
# CORES is a number N (CPUs 0 … N-1) or a CPU list as taskset takes it (13,14 or 7-14).
# BUILD_DIR (default build/) must be configured with the tests; its e2e test program is brought
# up to date first. OWLWATCH_E2E_JOBS sets ctest -j (default: four per core, at least 8: the
# tests mostly wait on their two-minute runs). Exits non-zero when any run had a failure.
set -euo pipefail
if [ $# -lt 2 ]; then
    echo "usage: $0 CORES RUNS [BUILD_DIR]" >&2
    exit 2
fi
cores=$1
runs=$2
root=$(cd "$(dirname "$0")/.." && pwd)
build=${3:-$root/build}

for tool in taskset stress-ng ctest; do
    command -v "$tool" >/dev/null || { echo "e2e-under-load: $tool is missing (scripts/install-deps.sh --test installs it)" >&2; exit 2; }
done
if [[ $cores =~ ^[0-9]+$ ]]; then
    cpus="0-$((cores - 1))"
else
    cpus=$cores
fi
# The number of CPUs in the list, e.g. 7-14 → 8.
count=0
IFS=, read -ra parts <<<"$cpus"
for part in "${parts[@]}"; do
    if [[ $part == *-* ]]; then
        count=$((count + ${part#*-} - ${part%-*} + 1))
    else
        count=$((count + 1))
    fi
done
jobs=${OWLWATCH_E2E_JOBS:-$((count * 4 > 8 ? count * 4 : 8))}

cmake --build "$build" --target e2e_tests >/dev/null

logs=$(mktemp -d "${TMPDIR:-/tmp}/owlwatch-e2e-load.XXXXXX")
taskset -c "$cpus" stress-ng --cpu "$count" --quiet >/dev/null 2>&1 &
hogs=$!
trap 'kill "$hogs" 2>/dev/null || true; wait "$hogs" 2>/dev/null || true' EXIT
echo "e2e under load: CPUs $cpus ($count), $count CPU hogs, ctest -j $jobs, $runs runs; logs in $logs"

failed_runs=0
failures=0
times=()
for run in $(seq 1 "$runs"); do
    log="$logs/run-$run.log"
    start=$(date +%s)
    status=0
    taskset -c "$cpus" ctest --test-dir "$build" -L e2e -j "$jobs" --timeout 300 --output-on-failure \
        >"$log" 2>&1 || status=$?
    seconds=$(($(date +%s) - start))
    times+=("$seconds")
    passed=$(grep -Eo '[0-9]+ tests failed out of [0-9]+' "$log" || true)
    # ctest lists every failed test under this line, one per line: "  534 - Suite.Name (Failed)".
    mapfile -t failed < <(sed -n '/^The following tests FAILED:/,$p' "$log" | grep -E '^\s+[0-9]+ - ' | sed -E 's/^\s+[0-9]+ - //')
    if [ "$status" -ne 0 ] && [ ${#failed[@]} -eq 0 ]; then
        failed=("ctest itself (exit $status; see $log)")
    fi
    if [ ${#failed[@]} -eq 0 ]; then
        echo "run $run: passed in ${seconds} s (${passed:-no count})"
    else
        failed_runs=$((failed_runs + 1))
        failures=$((failures + ${#failed[@]}))
        echo "run $run: FAILED in ${seconds} s (${passed:-no count})"
        for test in "${failed[@]}"; do
            echo "  failed: $test"
        done
    fi
done

echo "e2e under load: $((runs - failed_runs)) of $runs runs passed, $failures failures; seconds per run: ${times[*]}"
[ "$failed_runs" -eq 0 ]
