#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: once in the normal
# build and once more with AddressSanitizer, UndefinedBehaviorSanitizer and
# LeakSanitizer (any sanitizer report fails the run), runs the tests of
# engines on several threads under ThreadSanitizer, then fuzzes for a minute.
set -euo pipefail
cd "$(dirname "$0")"
tools/deps.sh
# No subsystem may include one that includes it back.
tools/include_cycles.py

JOBS=$(nproc)
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build/release -j"$JOBS"
ctest --test-dir build/release --output-on-failure --timeout 600 -j"$JOBS"

cmake -S . -B build/sanitize -DCMAKE_BUILD_TYPE=Debug -DVORLA_SANITIZE=ON
cmake --build build/sanitize -j"$JOBS"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:halt_on_error=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
ctest --test-dir build/sanitize --output-on-failure --timeout 600 -j"$JOBS"

# Engines on several threads, under ThreadSanitizer: any data race fails it.
cmake -S . -B build/tsan -DCMAKE_BUILD_TYPE=Debug -DVORLA_TSAN=ON -DVORLA_BUILD_ENGINE=OFF
cmake --build build/tsan -j"$JOBS" --target engine_instances_test
TSAN_OPTIONS=halt_on_error=1 build/tsan/tests/engine_instances_test

# A short fuzzing run: arbitrary text through parse, compile and execute; a
# crash, a sanitizer report, a leak or an input slower than 2 seconds fails it.
fuzz/run 60
echo "All tests passed."
