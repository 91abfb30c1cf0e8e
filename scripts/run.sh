#!/usr/bin/env bash
# Installs what is missing, builds owlwatch and starts it from its program folder build/owlwatch/.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)"

if [ -x build/owlwatch/owlwatch ]; then
    exec build/owlwatch/owlwatch "$@"
fi
# Until the main window is built, the command-line tool is what there is to start.
exec build/owlwatch/owlwatch-tool --help
