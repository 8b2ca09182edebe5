#!/bin/sh
# Starts Aurelo, lets it come up, asks it to quit and expects a clean exit.
set -u
exe="$1"
home=$(mktemp -d)
HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" "$exe" &
pid=$!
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
