#!/bin/sh
# The set-up scripts, with nothing installed: the install step's progress
# read from apt's status reports (an apt-get of our own on the PATH), and the
# test command's list of skipped tests read from a JUnit file.
#   sh tests/scripts/setup_test.sh SOURCE_FOLDER
set -eu
src=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

expect() { # what, expected, got
    if [ "$2" = "$3" ]; then
        echo "ok: $1"
    else
        printf 'FAILED: %s\n--- expected:\n%s\n--- got:\n%s\n' "$1" "$2" "$3"
        failed=1
    fi
}

# --- The progress line: the last of apt's status reports, one source. ---
progress() {
    printf '%b' "$1" >"$work/apt.log"
    sh "$src/scripts/install-deps.sh" --progress-of "$work/apt.log"
}
expect "no report yet" "" "$(progress 'Reading package lists...\n')"
expect "the download" "downloading: 37%" \
    "$(progress 'dlstatus:1:0:Retrieving file 1 of 3\nGet:1 http://deb.example/a 1.0 [10 kB]\ndlstatus:2:37.5:Retrieving file 2 of 3\n')"
expect "a package named with its architecture" "unpacking and setting up: 12%" \
    "$(progress 'dlstatus:3:100:Retrieving file 3 of 3\npmstatus:libfoo1:amd64:12.5:Preparing libfoo1:amd64 (amd64)\n')"
expect "a report behind other output on its line" "unpacking and setting up: 45%" \
    "$(progress 'Unpacking libfoo1:amd64 (1.0) ...pmstatus:libbar:45.83:Unpacking libbar (amd64)\n')"

# --- A whole run with apt-get, dpkg-query and sudo of our own. ---
mkdir "$work/bin"
cat >"$work/bin/dpkg-query" <<'END'
#!/bin/sh
exit 1
END
cat >"$work/bin/sudo" <<'END'
#!/bin/sh
exec "$@"
END
# Reports 10, 50 and 90 per cent, each once the install step has shown it
# (bounded, so that a broken step cannot hang the test).
cat >"$work/bin/apt-get" <<'END'
#!/bin/sh
case " $* " in
*" update "*) exit 0 ;;
*" --print-uris "*)
    printf "'http://deb.example/a.deb' a.deb 10 SHA256:1\n'http://deb.example/b.deb' b.deb 10 SHA256:2\n"
    printf "2 newly installed, 0 to remove and 0 not upgraded.\nNeed to get 20 B of archives.\n"
    exit 0
    ;;
esac
case " $* " in
*" APT::Status-Fd=1 "*) ;;
*) echo "E: no status reports asked for"; exit 100 ;;
esac
for p in 10 50 90; do
    echo "Unpacking pkg$p ..."
    echo "pmstatus:pkg$p:$p.0:Unpacking pkg$p"
    n=0
    until grep -q "setting up: $p%" "$SHOWN" || [ "$n" -ge 600 ]; do
        sleep 0.05
        n=$((n + 1))
    done
done
if [ -n "${APT_FAILS:-}" ]; then
    echo "E: Sub-process /usr/bin/dpkg returned an error code (1)"
    exit 100
fi
END
chmod +x "$work/bin/"*

run_install() {
    SHOWN="$work/shown" INSTALL_DEPS_INTERVAL=0.05 PATH="$work/bin:$PATH" \
        sh "$src/scripts/install-deps.sh" >"$work/shown" 2>&1
}
status=0
run_install || status=$?
expect "a whole install ends well" 0 "$status"
expect "its progress moves and ends at 100%" "$(printf '%s\n' \
    'install-deps:   unpacking and setting up: 10%' \
    'install-deps:   unpacking and setting up: 50%' \
    'install-deps:   unpacking and setting up: 90%' \
    'install-deps:   unpacking and setting up: 100%')" "$(grep '^install-deps:   ' "$work/shown")"
expect "the estimate counts the packages apt named" 1 \
    "$(grep -c 'installing 2 packages (20 B to download)' "$work/shown")"

status=0
APT_FAILS=1 run_install || status=$?
expect "a failed install fails" 1 "$status"
expect "and shows apt's output, never 100%" "1 0" \
    "$(grep -c 'returned an error code' "$work/shown") $(grep -c '100%' "$work/shown" || true)"

# --- The skipped tests, with their reasons. ---
cat >"$work/results.xml" <<'END'
<?xml version="1.0" encoding="UTF-8"?>
<testsuite name="(empty)" tests="4" failures="0" disabled="0" skipped="2">
	<testcase name="fuzz_replay_samples" classname="fuzz_replay_samples" status="notrun">
		<skipped message="SKIP_RETURN_CODE=77"/>
		<system-out>skipped: ../shared/corpus/taglib is not there (the sample files beside the checkout)
</system-out>
	</testcase>
	<testcase name="Samples" classname="Samples" status="notrun">
		<skipped message="SKIP_RETURN_CODE=77"/>
		<system-out>[ RUN      ] Samples.ReadWithoutHarm
../../tests/metadata/id3v2_test.cpp:500: Skipped
the sample files are not beside the checkout

[  SKIPPED ] Samples.ReadWithoutHarm (0 ms)
</system-out>
	</testcase>
	<testcase name="Mixed" classname="Mixed" status="run">
		<system-out>[ RUN      ] Mixed.Runs
[       OK ] Mixed.Runs (1 ms)
[ RUN      ] Mixed.NeedsFfmpeg
../../tests/x_test.cpp:9: Skipped
ffmpeg is not installed

[  SKIPPED ] Mixed.NeedsFfmpeg (0 ms)
</system-out>
	</testcase>
	<testcase name="Quiet" classname="Quiet" status="notrun">
		<skipped message="SKIP_RETURN_CODE=77"/>
	</testcase>
	<testcase name="Fine" classname="Fine" status="run">
		<system-out>all good</system-out>
	</testcase>
</testsuite>
END
expect "each skipped test with its reason" "$(printf '%s\n' \
    'skipped: fuzz_replay_samples: ../shared/corpus/taglib is not there (the sample files beside the checkout)' \
    'skipped: Samples.ReadWithoutHarm: the sample files are not beside the checkout' \
    'skipped: Mixed.NeedsFfmpeg: ffmpeg is not installed' \
    'skipped: Quiet: SKIP_RETURN_CODE=77')" "$(python3 "$src/scripts/skipped-tests.py" "$work/results.xml")"
expect "no results file: nothing, and no failure" "" "$(python3 "$src/scripts/skipped-tests.py" "$work/none.xml" 2>/dev/null)"

exit "$failed"
