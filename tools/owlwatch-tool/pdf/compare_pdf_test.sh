#!/usr/bin/env bash
# compare --pdf writes a one-page PDF and leaves no temporary file; a path that cannot be written fails.
set -euo pipefail
tool=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
a=$("$tool" simulate --preset 2 --seed 1 --id S1 --start "2026-01-05 09:00:00" --out "$dir")
b=$("$tool" simulate --preset 2 --seed 2 --id S1 --start "2026-02-05 09:00:00" --responder rt=520 --out "$dir")
"$tool" compare "$a" "$b" --pdf "$dir/compare.pdf" >/dev/null
head -c 5 "$dir/compare.pdf" | grep -q '%PDF-'
[ "$(grep -acE '/Type ?/Page([^s]|$)' "$dir/compare.pdf")" -eq 1 ] # one page
[ "$(ls "$dir" | wc -l)" -eq 3 ] # the two runs and the PDF, nothing left over
if "$tool" compare "$a" "$b" --pdf "$dir/missing/compare.pdf" 2>"$dir/err"; then
    echo "writing into a missing folder succeeded"; exit 1
fi
grep -q "cannot write" "$dir/err"
echo ok
