#!/usr/bin/env bash
# Builds Kalvo and runs every test: installs what is missing, starts a JACK
# server on its dummy driver for the real-time tests and a virtual display
# for the window tests.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)"

jack_pid=""
cleanup() { [ -n "$jack_pid" ] && kill "$jack_pid" 2>/dev/null || true; }
trap cleanup EXIT

if ! pgrep -x jackd >/dev/null 2>&1; then
  export JACK_NO_AUDIO_RESERVATION=1
  jackd --no-realtime -d dummy -r 48000 -p 256 >build/jackd.log 2>&1 &
  jack_pid=$!
  # Wait until the server answers (at most 10 s).
  jack_wait --wait --timeout 10 >/dev/null 2>&1 || echo "JACK server did not start; see build/jackd.log"
fi

export KALVO_TEST_JACK=1
xvfb-run -a ctest --test-dir build --output-on-failure -j"$(nproc)" "$@"
