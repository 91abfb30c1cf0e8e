#!/usr/bin/env bash
# Makes the program's sound files in OUT_DIR (the program folder's COND/WAV/):
#   STARTMSG1.WAV, STARTMSG2.WAV, CHANGEMSG.WAV  spoken messages (espeak-ng, Japanese from kana)
#   1.WAV … 10.WAV                               ten short, distinct cue sounds (sox)
#   BEEP.WAV                                     the short beep the program uses as its default sound
# A missing generator is not an error: its files are left out and the program falls back to a beep.
#   make_sounds.sh OUT_DIR MESSAGES_DIR STAMP_FILE
set -uo pipefail
out=$1
messages=$2
stamp=$3
mkdir -p "$out"
rate=22050

have() { command -v "$1" >/dev/null 2>&1; }

# Writes through a temporary name so that an interrupted build leaves no half file.
finish() { mv -f "$1.tmp.wav" "$1"; }

if have espeak-ng; then
    for name in STARTMSG1 STARTMSG2 CHANGEMSG; do
        target="$out/$name.WAV"
        if have sox; then
            espeak-ng -v ja -s 140 -p 55 -f "$messages/$name.txt" --stdout 2>/dev/null |
                sox -q -t wav - -r $rate -b 16 -c 1 "$target.tmp.wav" pad 0.15 0.25 norm -3 && finish "$target"
        else
            espeak-ng -v ja -s 140 -p 55 -f "$messages/$name.txt" -w "$target.tmp.wav" && finish "$target"
        fi || echo "make_sounds: could not make $name.WAV" >&2
    done
else
    echo "make_sounds: espeak-ng not found; spoken messages left out (install Debian's espeak-ng)" >&2
fi

if have sox; then
    # Each cue differs in pitch, contour and rhythm, so that the ten are told apart.
    cues=(
        "synth 0.30 sine 523.25 fade q 0.01 0.30 0.12"
        "synth 0.30 sine 659.25 fade q 0.01 0.30 0.12"
        "synth 0.30 sine 783.99 fade q 0.01 0.30 0.12"
        "synth 0.40 sine 440-880 fade q 0.02 0.40 0.10"
        "synth 0.40 sine 1046-523 fade q 0.02 0.40 0.10"
        "synth 0.35 triangle 330 fade q 0.01 0.35 0.15 tremolo 12 60"
        "synth 0.12 square 988 vol 0.35 pad 0 0.08 repeat 1 fade q 0.005 0.40 0.02"
        "synth 0.60 pluck 392 fade q 0.005 0.60 0.30"
        "synth 0.60 sine 1318.5 sine 1975.5 remix - fade q 0.005 0.60 0.50"
        "synth 0.12 sine 523.25 : synth 0.12 sine 659.25 : synth 0.18 sine 783.99 fade q 0.005 0.18 0.08"
    )
    for i in "${!cues[@]}"; do
        n=$((i + 1))
        target="$out/$n.WAV"
        # shellcheck disable=SC2086
        { sox -q -n -r $rate -b 16 -c 1 "$target.tmp.wav" ${cues[$i]} norm -4 && finish "$target"; } ||
            echo "make_sounds: could not make $n.WAV" >&2
    done
    target="$out/BEEP.WAV"
    { sox -q -n -r $rate -b 16 -c 1 "$target.tmp.wav" synth 0.12 sine 880 fade q 0.005 0.12 0.03 norm -6 &&
        finish "$target"; } || echo "make_sounds: could not make BEEP.WAV" >&2
else
    echo "make_sounds: sox not found; cue sounds and the beep left out (install Debian's sox)" >&2
fi
rm -f "$out"/*.tmp.wav
touch "$stamp"
exit 0
