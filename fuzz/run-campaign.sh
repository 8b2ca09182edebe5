#!/bin/bash
# Runs the libFuzzer targets of a fuzz build, N at a time, T seconds each, and
# prints per target the runs, the coverage reached (cov/ft) and the findings.
#
#   fuzz/run-campaign.sh [-j N] [-t SECONDS] [-o OUTDIR] BUILD_DIR [TARGET...]
#
# BUILD_DIR is a build configured with CXX=clang++-14 -DMELODEX_LIBFUZZER=ON
# (add -DMELODEX_SANITIZE=ON for the sanitizers). Without TARGETs every
# *_fuzz program of the build runs. Seeds: fuzz/corpus/NAME, the generated
# corpus of a test build (MELODEX_CORPUS, default BUILD_DIR/../dev/corpus)
# and, where present, the shared corpus (MELODEX_SHARED_DIR/corpus). New
# inputs go to OUTDIR/NAME/corpus, crashes to OUTDIR/NAME/findings; keep each
# finding as a reproducer under fuzz/corpus/NAME with a test.
set -eu

jobs=2
seconds=600
out=
while getopts j:t:o: opt; do
    case $opt in
    j) jobs=$OPTARG ;;
    t) seconds=$OPTARG ;;
    o) out=$OPTARG ;;
    *) sed -n '2,14p' "$0" >&2; exit 2 ;;
    esac
done
shift $((OPTIND - 1))
[ $# -ge 1 ] || { sed -n '2,14p' "$0" >&2; exit 2; }
build=$(cd "$1" && pwd)
shift
here=$(cd "$(dirname "$0")" && pwd)
out=${out:-$build/fuzz-campaign}
shared=${MELODEX_SHARED_DIR:-$here/../../shared}
generated=${MELODEX_CORPUS:-$build/../dev/corpus}
mkdir -p "$out"

if [ $# -eq 0 ]; then
    set -- $(cd "$build/fuzz" && ls *_fuzz 2>/dev/null)
fi
[ $# -ge 1 ] || { echo "no fuzz programs in $build/fuzz" >&2; exit 1; }

runOne() {
    name=$1
    dir=$out/$name
    mkdir -p "$dir/corpus" "$dir/findings"
    seeds=
    for s in "$here/corpus/$name" "$generated" "$shared/corpus"; do
        [ -d "$s" ] && seeds="$seeds $s"
    done
    # Text targets take no audio files as seeds.
    case $name in
    pattern_fuzz | mask_fuzz | transform_fuzz | textutil_fuzz)
        seeds=; [ -d "$here/corpus/$name" ] && seeds=$here/corpus/$name ;;
    esac
    # shellcheck disable=SC2086
    "$build/fuzz/$name" -max_total_time="$seconds" -print_final_stats=1 -timeout=20 -rss_limit_mb=3072 \
        -max_len=262144 -artifact_prefix="$dir/findings/" "$dir/corpus" $seeds >"$dir/log" 2>&1 || true
}

echo "running $# targets, $jobs at a time, ${seconds}s each; output in $out"
for name in "$@"; do echo "$name"; done | {
    running=0
    while read -r name; do
        runOne "$name" &
        running=$((running + 1))
        if [ "$running" -ge "$jobs" ]; then
            wait -n 2>/dev/null || wait
            running=$((running - 1))
        fi
    done
    wait
}

printf '%-18s %12s %8s %8s %9s\n' target runs cov ft findings
for name in "$@"; do
    log=$out/$name/log
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    last=$(grep -E '^#[0-9]+' "$log" | grep -E 'cov: ' | tail -1)
    cov=$(echo "$last" | sed -n 's/.* cov: \([0-9]*\).*/\1/p')
    ft=$(echo "$last" | sed -n 's/.* ft: \([0-9]*\).*/\1/p')
    findings=$(find "$out/$name/findings" -type f | wc -l)
    printf '%-18s %12s %8s %8s %9s\n' "$name" "${runs:-?}" "${cov:-?}" "${ft:-?}" "$findings"
done
