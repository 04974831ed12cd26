#!/usr/bin/env bash
# Builds Kalvo and runs every test: installs what is missing, starts a JACK
# server of its own on the dummy driver for the real-time tests and a virtual
# display for the window tests. Arguments go to ctest.
# KALVO_BUILD_DIR (default: build) and KALVO_CMAKE_ARGS (extra configure
# arguments) let another kind of build use the same steps in a folder of its
# own, as scripts/test-sanitized.sh does.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${KALVO_BUILD_DIR:-build}
read -r -a cmakeArgs <<<"${KALVO_CMAKE_ARGS:-}"

bash scripts/install-deps.sh
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${cmakeArgs[@]}" >/dev/null
cmake --build "$build" -j"$(nproc)"

bash scripts/check-layers.sh
bash scripts/start-jack.sh "$build/jackd.log"
# shellcheck source=/dev/null
source "$build/jack.env"
trap 'kill "$KALVO_JACK_PID" 2>/dev/null || true' EXIT

export KALVO_TEST_JACK=1
xvfb-run -a ctest --test-dir "$build" --output-on-failure -j"$(nproc)" "$@"
