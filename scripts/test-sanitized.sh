#!/usr/bin/env bash
# Builds everything (JUCE included) with AddressSanitizer and
# UndefinedBehaviorSanitizer in build-asan and runs the whole suite there, with
# a JACK server and a display of its own, as scripts/test.sh does. Any finding
# fails the test it comes from. Leaks inside system libraries that are known and
# not Kalvo's are listed in tests/sanitizers/lsan.supp, findings of the
# undefined-behaviour sanitizer inside JUCE in tests/sanitizers/ubsan.supp. Arguments go to ctest.
set -euo pipefail
cd "$(dirname "$0")/.."

export KALVO_BUILD_DIR=build-asan
# The benchmarks are left out: they are never run in this build.
export KALVO_CMAKE_ARGS="-DKALVO_SANITIZE=ON -DKALVO_BUILD_BENCHMARKS=OFF"
# No initialisation-order checks: once the executables hold a few hundred
# juce::Identifier globals, JUCE's string pool reads JUCE's own millisecond
# counter while other files are still being initialised (inside JUCE, and
# harmless: the counter is zero until then), and GCC cannot exempt one global.
export ASAN_OPTIONS="detect_leaks=1:detect_stack_use_after_return=1"
export LSAN_OPTIONS="suppressions=$PWD/tests/sanitizers/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$PWD/tests/sanitizers/ubsan.supp"
exec bash scripts/test.sh "$@"
