#!/bin/sh
# Installs what is missing, builds Aurelo (Release) and starts it, optionally
# on a folder or file; returns when the program ends (its window closes).
# Without a display it runs on a virtual one (xvfb-run), where no window shows:
# stop it with Ctrl+C.
set -eu
# Paths given relative to where the command was typed, resolved before the cd.
caller=$(pwd)
for arg in "$@"; do
    shift
    case "$arg" in
    /* | -*) set -- "$@" "$arg" ;;
    *) set -- "$@" "$caller/$arg" ;;
    esac
done
cd "$(dirname "$0")/.."
sh scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DMELODEX_TESTS=OFF -DMELODEX_BENCH=OFF >/dev/null
cmake --build build/release -j "$(nproc)" --target Aurelo
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "run: no display: Aurelo runs on a virtual one (xvfb-run) and shows no window; Ctrl+C stops it"
    exec xvfb-run -a -s '-screen 0 1280x800x24' ./build/release/Aurelo "$@"
fi
exec ./build/release/Aurelo "$@"
