#!/usr/bin/env bash
# Installs what the program needs, builds the program folder build/owlwatch/ (the program, its
# tool, the figures, sounds and manual it ships; no test) and starts the program from it.
# Arguments are passed to the program (a result file to show).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
# A build folder set up by scripts/test.sh keeps its tests; only the targets below are built.
if [ ! -f build/CMakeCache.txt ]; then
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOWLWATCH_TESTS=OFF
fi
cmake --build build -j "$(nproc)" --target \
    owlwatch owlwatch-tool owlwatch-default-settings owlwatch-default-images owlwatch-sounds icons manual

exec build/owlwatch/owlwatch "$@"
