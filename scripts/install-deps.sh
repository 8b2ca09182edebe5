#!/bin/sh
# Installs the Debian 12 packages Melodex needs to build, run and test,
# including the test tools (ffmpeg, musepack-tools and python3-mutagen make
# the test files and read back what the program wrote; dbus-daemon and
# dbus-bin give the media-controls test a private session bus; openssl makes
# the certificates of the online tests' own server).
# Idempotent: installs only what is missing. Prints a line per phase and,
# while apt works, a progress line every 15 seconds from apt's own status
# reports (APT::Status-Fd): the download's share, then that of unpacking and
# setting up, which ends at 100%. apt's whole output is shown only when it
# fails.
#   sh scripts/install-deps.sh --progress-of LOG   prints the progress line
#                                                  that apt's output in LOG gives
set -eu

# The last of apt's status reports in the file $1, as a progress line (none
# before the first). A report is "dlstatus:N:PERCENT:TEXT" or
# "pmstatus:PACKAGE:PERCENT:TEXT", where PACKAGE may carry ":ARCH": the
# percentage is the first field from the third on that is a number. A report
# may follow a piece of apt's other output on its line.
progress_of() {
    awk 'match($0, /(dl|pm)status:/) {
        n = split(substr($0, RSTART), f, ":")
        for (i = 3; i <= n; i++) {
            if (f[i] ~ /^[0-9]+(\.[0-9]+)?$/) {
                phase = f[1] == "dlstatus" ? "downloading" : "unpacking and setting up"
                percent = int(f[i])
                break
            }
        }
    }
    END { if (phase != "") printf "%s: %d%%\n", phase, percent }' "$1"
}

if [ "${1:-}" = "--progress-of" ]; then
    progress_of "$2"
    exit 0
fi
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

# apt's status reports go to its output (fd 1: sudo closes any other), one
# line each, beside its usual messages.
# shellcheck disable=SC2086
{
    if $APT -o APT::Status-Fd=1 install -y $missing >"$log" 2>&1; then
        echo ok >"$log.status"
    else
        echo failed >"$log.status"
    fi
} &
apt_pid=$!
interval=${INSTALL_DEPS_INTERVAL:-15}
shown=""
while kill -0 "$apt_pid" 2>/dev/null; do
    sleep "$interval"
    kill -0 "$apt_pid" 2>/dev/null || break
    line=$(progress_of "$log")
    # A line only when it says something new.
    if [ -n "$line" ] && [ "$line" != "$shown" ]; then
        echo "install-deps:   $line"
        shown=$line
    fi
done
wait "$apt_pid" || true
status=$(cat "$log.status" 2>/dev/null || echo failed)
rm -f "$log.status"
if [ "$status" != ok ]; then
    cat "$log" >&2
    echo "install-deps: apt-get install failed" >&2
    exit 1
fi
echo "install-deps:   unpacking and setting up: 100%"
echo "install-deps: done"
