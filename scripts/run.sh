#!/bin/sh
# Installs what is missing, builds Aurelo (Release) and starts it, optionally
# on a folder or file. Without a display it runs on a virtual one.
set -eu
cd "$(dirname "$0")/.."
sh scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DMELODEX_TESTS=OFF >/dev/null
cmake --build build/release -j "$(nproc)"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    exec xvfb-run -a -s '-screen 0 1280x800x24' ./build/release/Aurelo "$@"
fi
exec ./build/release/Aurelo "$@"
