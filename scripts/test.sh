#!/bin/sh
# Installs what is missing, builds with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test; then builds the worker
# tests with ThreadSanitizer and runs them. Any sanitizer report fails the
# run.
set -eu
cd "$(dirname "$0")/.."
sh scripts/install-deps.sh
jobs=$(nproc)
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMELODEX_SANITIZE=ON >/dev/null
cmake --build build/asan -j "$jobs"
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=abort_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
(cd build/asan && ctest --output-on-failure -j "$jobs")

# The worker threads again under ThreadSanitizer: only the core library and
# the worker tests are built in this configuration.
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMELODEX_TSAN=ON >/dev/null
cmake --build build/tsan -j "$jobs" --target worker_tests
TSAN_OPTIONS="halt_on_error=1 abort_on_error=1 suppressions=$(pwd)/tests/tsan.supp" build/tsan/tests/worker_tests
