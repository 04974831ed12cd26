#!/usr/bin/env bash
# Starts a JACK server on the dummy driver (48 kHz, 256-sample blocks) under a
# name of its own, so that test runs side by side never share one, and waits
# until it answers. Writes JACK_DEFAULT_SERVER and KALVO_JACK_PID to jack.env
# beside the log (build/jack.env by default). Fails with the server's log when
# it does not start.
set -euo pipefail
cd "$(dirname "$0")/.."

log=${1:-build/jackd.log}
name="kalvo_test_$$"
mkdir -p "$(dirname "$log")"

export JACK_NO_AUDIO_RESERVATION=1
export JACK_DEFAULT_SERVER="$name"
# The default client timeout (500 ms) stays: a longer one lets a single
# stalled test process hold up every other client's cycle for that long.
# JACK keeps a few server slots per machine: when other runs beside this one
# hold them all, the server refuses at once; it is started again as soon as a
# slot frees (for up to ten minutes) rather than failing the whole run.
deadline=$((SECONDS + 600))
started=0
while :; do
    jackd --no-realtime -n "$name" -d dummy -r 48000 -p 256 >"$log" 2>&1 &
    pid=$!

    if jack_wait --wait --timeout 60 >/dev/null 2>&1 && kill -0 "$pid" 2>/dev/null; then
        started=1
        break
    fi

    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true

    if ! grep -q "Too many servers already active" "$log" || [ "$SECONDS" -ge "$deadline" ]; then
        break
    fi

    echo "All JACK server slots are taken by other runs; trying again..." >&2
    sleep 5
done

if [ "$started" -ne 1 ]; then
    echo "The JACK server did not start, so the real-time tests cannot run. Its log ($log):" >&2
    cat "$log" >&2
    exit 1
fi

printf 'export JACK_DEFAULT_SERVER=%q\nexport KALVO_JACK_PID=%q\n' "$name" "$pid" >"$(dirname "$log")/jack.env"
