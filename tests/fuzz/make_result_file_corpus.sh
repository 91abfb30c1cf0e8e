#!/usr/bin/env bash
# Writes the seed corpus of result_file_fuzz: small valid result files made by owlwatch-tool simulate
# (a 130-s run keeps them near 20 KB), one with random exposure and the place task, and a few cut or
# bent copies that the reader must reject.
# usage: tests/fuzz/make_result_file_corpus.sh BUILD_DIR
set -euo pipefail
build_dir=${1:?usage: $0 BUILD_DIR}
root=$(cd "$(dirname "$0")/../.." && pwd)
tool=$(find "$build_dir" -name owlwatch-tool -type f -perm -u+x | head -n 1)
out="$root/tests/fuzz/result_file_fuzz_corpus"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

write_settings() { # FILE TASKTYPE CONDTYPE
    printf '[INITIAL]\r\nMaskTopName=FZ\r\n[OWLSINFO]\r\nCondType=%s\r\nTaskType=%s\r\nTotalTaskTime=130\r\nPositionNum=3\r\nTargetAppear=300\r\nTargetInterval=900\r\n' \
        "$3" "$2" >"$1"
}

rm -rf "$out"
mkdir -p "$out"
write_settings "$work/figure.ini" 0 0
write_settings "$work/place.ini" 1 0
TZ=Asia/Tokyo "$tool" simulate --settings "$work/figure.ini" --seed 3 --out "$work/a" --id F >/dev/null
TZ=Asia/Tokyo "$tool" simulate --settings "$work/place.ini" --seed 4 --responder hit=0.6,fa=0.3,early=0.1 \
    --out "$work/b" --id P >/dev/null
TZ=Asia/Tokyo "$tool" simulate --preset 25 --seed 5 --stop-after 125 --out "$work/c" --id R >/dev/null
cp "$work"/a/*.OWL "$out/figure_130s.OWL"
cp "$work"/b/*.OWL "$out/place_130s.OWL"
cp "$work"/c/*.OWL "$out/preset25_stopped.OWL"
head -c 3072 "$out/figure_130s.OWL" >"$out/header_only.OWL"
head -c 5000 "$out/figure_130s.OWL" >"$out/truncated.OWL"
echo "corpus written to $out:"
ls -l "$out"
