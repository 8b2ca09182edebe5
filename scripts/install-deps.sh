#!/bin/sh
# Installs the Debian 12 packages Melodex needs to build, run and test,
# including the test tools (ffmpeg, musepack-tools and python3-mutagen make
# the test files and read back what the program wrote; dbus-daemon and
# dbus-bin give the media-controls test a private session bus; openssl makes
# the certificates of the online tests' own server).
# Idempotent: installs only what is missing. Prints a line per phase and a
# progress line every few dozen packages; apt's whole output is shown only
# when it fails.
set -eu
PACKAGES="g++ clang-14 libclang-rt-14-dev cmake ninja-build mold pkg-config git
 qt6-base-dev qt6-multimedia-dev qtkeychain-qt6-dev
 libpcre2-dev zlib1g-dev libwebp-dev libssl-dev libcurl4-openssl-dev
 nlohmann-json3-dev libpugixml-dev libicu-dev libgtest-dev
 qt6-image-formats-plugins gstreamer1.0-plugins-base gstreamer1.0-plugins-good
 gstreamer1.0-plugins-ugly gstreamer1.0-libav fonts-dejavu-core xvfb xauth
 python3 python3-mutagen ffmpeg musepack-tools dbus-daemon dbus-bin openssl"

missing=""
for p in $PACKAGES; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -z "$missing" ]; then
    echo "install-deps: every package is installed"
    exit 0
fi

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
APT="$SUDO apt-get -o DPkg::Lock::Timeout=300"
log=$(mktemp)
trap 'rm -f "$log"' EXIT

# Runs apt quietly into the log; shows the log when it fails.
quiet() {
    if ! "$@" >"$log" 2>&1; then
        cat "$log" >&2
        echo "install-deps: failed: $*" >&2
        exit 1
    fi
}

echo "install-deps: missing:$missing"
echo "install-deps: [1/2] refreshing the package lists (apt-get update)"
quiet $APT update

# What apt will fetch, with everything the packages pull in.
# shellcheck disable=SC2086
quiet $APT install -y --print-uris $missing
count=$(grep -c "^'" "$log" || true)
total=$(sed -n 's/.* \([0-9][0-9]*\) newly installed.*/\1/p' "$log")
total=${total:-$count}
size=$(sed -n 's/^Need to get \([^ ]* [kMG]*B\).*/\1/p' "$log")
# Unpacking and setting up take about 0.8 s a package on 2 cores; the
# download comes on top.
minutes=$((total * 8 / 10 / 60 + 1))
echo "install-deps: [2/2] installing $total packages (${size:-nothing} to download): about $minutes minutes plus the download"

# shellcheck disable=SC2086
{
    if $APT install -y $missing >"$log" 2>&1; then echo ok >"$log.status"; else echo failed >"$log.status"; fi
} &
apt_pid=$!
# A progress line every 15 seconds, counted from apt's own log.
while kill -0 "$apt_pid" 2>/dev/null; do
    sleep 15
    kill -0 "$apt_pid" 2>/dev/null || break
    got=$(grep -c '^Get:' "$log" || true)
    done_=$(grep -c '^Setting up ' "$log" || true)
    echo "install-deps:   downloaded $got of $count, set up $done_ of $total"
done
wait "$apt_pid" || true
status=$(cat "$log.status" 2>/dev/null || echo failed)
rm -f "$log.status"
if [ "$status" != ok ]; then
    cat "$log" >&2
    echo "install-deps: apt-get install failed" >&2
    exit 1
fi
echo "install-deps: done"
