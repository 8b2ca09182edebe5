#!/bin/sh
# Installs the Debian 12 packages Melodex needs to build, run and test.
# Idempotent: installs only what is missing; quiet unless apt fails.
set -eu
PACKAGES="g++ clang-14 libclang-rt-14-dev cmake ninja-build pkg-config git
 qt6-base-dev qt6-multimedia-dev
 libpcre2-dev zlib1g-dev libwebp-dev libssl-dev libcurl4-openssl-dev
 nlohmann-json3-dev libpugixml-dev libicu-dev libgtest-dev
 qt6-image-formats-plugins gstreamer1.0-plugins-base gstreamer1.0-plugins-good
 gstreamer1.0-plugins-ugly gstreamer1.0-libav fonts-dejavu-core xvfb xauth"

missing=""
for p in $PACKAGES; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done

if [ -n "$missing" ]; then
    SUDO=""
    [ "$(id -u)" -eq 0 ] || SUDO="sudo"
    echo "install-deps: installing$missing"
    export DEBIAN_FRONTEND=noninteractive
    $SUDO apt-get -o DPkg::Lock::Timeout=300 update -qq >/dev/null
    # shellcheck disable=SC2086
    $SUDO apt-get -o DPkg::Lock::Timeout=300 install -y -qq $missing >/dev/null
fi

# Tools that make and inspect the test corpus (python3-mutagen, ffmpeg, mpcenc).
here=$(cd "$(dirname "$0")" && pwd)
shared="$here/../../shared"
if [ -x "$shared/tools/install-test-deps.sh" ] || [ -f "$shared/tools/install-test-deps.sh" ]; then
    sh "$shared/tools/install-test-deps.sh"
fi
