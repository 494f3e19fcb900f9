#!/usr/bin/env bash
# Installs what is missing, builds the program, writes the demo installation
# into demo/ if it is not there yet and starts the program in a window on it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)" --target qiheng-sales
[ -f demo/CONFIG.DB ] || ./build/qiheng-sales --demo demo
cd demo && exec ../build/qiheng-sales "$@"
