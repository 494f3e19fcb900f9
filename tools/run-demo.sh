#!/usr/bin/env bash
# Installs what is missing, builds the program, writes the demo installation
# into demo/ if it is not there yet and starts the program in a window on it.
# It builds in build-demo/, apart from the test build of tools/test.sh, so
# that neither undoes the other's build.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run-demo.sh: the program opens a window and needs a desktop session (DISPLAY or WAYLAND_DISPLAY is not set)" >&2
  exit 1
fi
bash tools/install-deps.sh
cmake -S . -B build-demo -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build-demo -j"$(nproc)" --target qiheng-sales
[ -f demo/CONFIG.DB ] || ./build-demo/qiheng-sales --demo demo
cd demo && exec ../build-demo/qiheng-sales "$@"
