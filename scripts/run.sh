#!/usr/bin/env bash
# Installs what the program needs, builds the program folder build-release/owlwatch/ (the program, its
# tool, the figures, sounds and manual it ships; no test) as a Release build and starts the program
# from it. Arguments are passed to the program (a result file to show).
# The build folder is its own: scripts/test.sh builds its tests in build/ with other flags, and
# neither build makes the other start again.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
if [ ! -f build-release/CMakeCache.txt ]; then
    # An examiner's files from a program folder that run.sh used to build in build/: the settings,
    # the subject file and the results go with it, so nothing is left behind.
    earlier=build/owlwatch
    mkdir -p build-release/owlwatch/COND
    for kept in COND/OWLSTEST.INI COND/PATIENT.INF MASKDATA DATA; do
        if [ -e "$earlier/$kept" ] && [ ! -e "build-release/owlwatch/$kept" ]; then
            cp -a "$earlier/$kept" "build-release/owlwatch/$kept"
            echo "run.sh: $earlier/$kept をこのプログラムフォルダーに写しました"
        fi
    done
    cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DOWLWATCH_TESTS=OFF
fi
cmake --build build-release -j "$(nproc)" --target \
    owlwatch owlwatch-tool owlwatch-default-settings owlwatch-default-images owlwatch-sounds icons manual

exec build-release/owlwatch/owlwatch "$@"
