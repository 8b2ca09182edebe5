#!/bin/sh
# Fails unless every object of the given static libraries that holds code was
# built with libFuzzer's coverage instrumentation: a fuzzer linked against an
# uninstrumented library sees only its harness and fuzzes blind.
set -eu
nm=${NM:-nm}
for lib in "$@"; do
missing=$("$nm" -A "$lib" 2>/dev/null | awk '
    { split($1, p, ":"); obj = p[2] }
    $(NF-1) == "T" || $(NF-1) == "t" { code[obj] = 1 }
    /__sanitizer_cov_8bit_counters_init|__sanitizer_cov_trace_pc_guard_init|__sanitizer_cov_pcs_init/ { cov[obj] = 1 }
    END { for (o in code) if (!(o in cov)) print o }')
if [ -n "$missing" ]; then
    echo "error: $lib has objects without coverage instrumentation:" >&2
    echo "$missing" | sed 's/^/  /' >&2
    exit 1
fi
count=$("$nm" -A "$lib" 2>/dev/null | grep -c '__sanitizer_cov_8bit_counters_init' || true)
echo "$lib: coverage instrumentation in $count objects"
done
