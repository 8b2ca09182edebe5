#!/bin/sh
# Installs what is missing, builds the tests and runs them all; any sanitizer
# report fails the run.
#   build/asan  AddressSanitizer and UndefinedBehaviorSanitizer: the library,
#               the core, the windows, every test program and the fuzz replays
#   build/tsan  ThreadSanitizer: the core and its worker tests, nothing else
#               (only once tests/ui/main/core/threads holds a test)
# One ctest run covers both and prints the closing summary, then each skipped
# test with the reason it gave. Tests that need the sample files beside the
# checkout (../shared) are skipped without them.
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=$(nproc)
started=$(date +%s)
phase() {
    echo "test: $* ($(($(date +%s) - started)) s)"
}

sh scripts/install-deps.sh

if [ -d ../shared/corpus/taglib ]; then
    phase "sample files found in ../shared: the tests over them run too"
else
    phase "no sample files in ../shared: the tests over them are skipped"
fi

tsan_dir=""
if ls tests/ui/main/core/threads/*_test.cpp >/dev/null 2>&1; then
    tsan_dir="$root/build/tsan"
fi

# Line tables only (-g1): the sanitizers' reports still name file and line,
# and the build spends far less time writing and linking debug information.
# A build folder of your own keeps the full -g.
debug_flags="-DCMAKE_CXX_FLAGS_DEBUG=-g1"
# The compilers' heaps on huge pages: a few percent less time in page faults,
# which are dear on virtual machines. Ignored where the C library lacks it.
export GLIBC_TUNABLES=glibc.malloc.hugetlb=1

phase "configuring build/asan"
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMELODEX_SANITIZE=ON -DMELODEX_BENCH=OFF \
    "$debug_flags" -DMELODEX_TSAN_BUILD_DIR="$tsan_dir" >/dev/null
phase "building build/asan with $jobs jobs"
cmake --build build/asan -j "$jobs"

if [ -n "$tsan_dir" ]; then
    phase "configuring build/tsan"
    cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMELODEX_TSAN=ON "$debug_flags" >/dev/null
    phase "building build/tsan (worker tests) with $jobs jobs"
    cmake --build build/tsan -j "$jobs" --target worker_tests
else
    phase "no worker tests yet (tests/ui/main/core/threads): the ThreadSanitizer build is skipped"
fi

phase "running the tests"
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=abort_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
cd build/asan
status=0
# The results as JUnit too, with the whole output of tests that passed or
# were skipped, for the reasons of the skips below.
results="$root/build/asan/Testing/results.xml"
rm -f "$results"
ctest --output-on-failure -j "$jobs" --output-junit "$results" --test-output-size-passed 262144 || status=$?
skipped=$(python3 "$root/scripts/skipped-tests.py" "$results")
if [ -n "$skipped" ]; then
    phase "skipped, and why"
    echo "$skipped"
fi
phase "done"
exit "$status"
