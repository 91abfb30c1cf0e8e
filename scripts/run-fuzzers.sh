#!/usr/bin/env bash
# Runs every fuzz target in BUILD_DIR/tests/fuzz for SECONDS each, starting from the seeds in
# tests/fuzz/NAME_corpus/ when present. Exits non-zero on the first crash, leak or sanitizer report.
set -euo pipefail
build_dir=$1
seconds=${2:-30}
root=$(cd "$(dirname "$0")/.." && pwd)
shopt -s nullglob
ran=0
for target in "$build_dir"/tests/fuzz/*_fuzz; do
    name=$(basename "$target")
    work=$(mktemp -d)
    seeds=()
    if [ -d "$root/tests/fuzz/${name}_corpus" ]; then
        seeds=("$root/tests/fuzz/${name}_corpus")
    fi
    echo "fuzzing $name for ${seconds}s"
    UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
        "$target" -max_total_time="$seconds" -rss_limit_mb=2048 -max_len=65536 \
        -artifact_prefix="$work/" "$work" "${seeds[@]}" 2>"$work/log" || {
        tail -n 60 "$work/log"
        echo "fuzz target $name failed; artifacts in $work"
        exit 1
    }
    grep -E '^(#[0-9]+.*DONE|Done)' "$work/log" | tail -n 1 || true
    rm -rf "$work"
    ran=$((ran + 1))
done
echo "fuzz targets run: $ran"
