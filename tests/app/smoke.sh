#!/bin/sh
# Starts Aurelo, lets it come up, asks it to quit and expects a clean exit.
set -u
exe="$1"
home=$(mktemp -d)
# No update check: tests never reach the internet.
mkdir -p "$home/.config/Melodex"
printf '[Settings]\nCheckUpdates=0\n' > "$home/.config/Melodex/Aurelo.ini"
HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" "$exe" &
pid=$!
# Up means it catches SIGTERM (it does so right after the application object
# exists); a loaded machine can take many seconds to get there.
catches_term() {
    mask=$(awk '/^SigCgt:/ { print substr($2, length($2) - 3) }' "/proc/$pid/status" 2>/dev/null)
    [ -n "$mask" ] && [ $((0x$mask & 0x4000)) -ne 0 ]
}
tries=0
while kill -0 "$pid" 2>/dev/null && ! catches_term && [ "$tries" -lt 600 ]; do
    sleep 0.1
    tries=$((tries + 1))
done
sleep 2
if ! kill -0 "$pid" 2>/dev/null; then
    wait "$pid"
    echo "Aurelo exited early with status $?"
    rm -rf "$home"
    exit 1
fi
kill -TERM "$pid"
wait "$pid"
status=$?
rm -rf "$home"
if [ "$status" -ne 0 ]; then
    echo "Aurelo quit with status $status"
    exit 1
fi
echo "Aurelo started and quit cleanly"
