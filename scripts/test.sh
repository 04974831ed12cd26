#!/usr/bin/env bash
# Builds Kalvo and runs every test: installs what is missing, starts a JACK
# server of its own on the dummy driver for the real-time tests and a virtual
# display of its own for the window tests. Arguments go to ctest.
# KALVO_BUILD_DIR (default: build) and KALVO_CMAKE_ARGS (extra configure
# arguments) let another kind of build use the same steps in a folder of its
# own, as scripts/test-sanitized.sh does; KALVO_BUILD_JOBS (default: one per
# core) limits the compile jobs on a machine others share.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${KALVO_BUILD_DIR:-build}
# Compiles are cached by their paths relative to this clone, so that a fresh
# clone in any other folder finds what an earlier one compiled.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
read -r -a cmakeArgs <<<"${KALVO_CMAKE_ARGS:-}"

bash scripts/install-deps.sh
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${cmakeArgs[@]}" >/dev/null
cmake --build "$build" -j"${KALVO_BUILD_JOBS:-$(nproc)}"

bash scripts/check-layers.sh
bash scripts/start-jack.sh "$build/jackd.log"
# shellcheck source=/dev/null
source "$build/jack.env"
trap 'kill "$KALVO_JACK_PID" 2>/dev/null || true' EXIT

export KALVO_TEST_JACK=1
# A display whose number the server picks itself (xvfb-run -a guesses a free one,
# and two runs starting together can guess the same).
# A test that fails runs once more: libjack can deadlock in jack_client_close
# when JUCE's device scan closes the client it has just opened (both threads
# inside libjack, out of Kalvo's reach). The first failure stays in the log.
bash scripts/own-display.sh ctest --test-dir "$build" --output-on-failure -j"$(nproc)" --repeat until-pass:2 "$@"
