#!/usr/bin/env bash
# Starts JACK servers on the dummy driver (48 kHz, 256-sample blocks), each under
# a name of its own, so that test runs side by side never share one, and waits
# until each answers. Usage: start-jack.sh [log] [servers]
# One server by default; the suite asks for a pool of several, so that its tests
# that open the audio device run side by side, one to a server. The first
# server logs to the log given (build/jackd.log by default), the others to
# <log without .log>.<n>.log beside it.
# Writes beside the log: jack.env, which names the first server in
# JACK_DEFAULT_SERVER, its process id in KALVO_JACK_PID, every server's in
# KALVO_JACK_PIDS and (unexported) each server's name and log in KALVO_JACK_LOGS;
# and jack-resources.json, the pool as a ctest resource file (resource
# type "jack", one slot per server, its name as the id).
# Fails with the server's log when not even one starts.
set -euo pipefail
cd "$(dirname "$0")/.."

log=${1:-build/jackd.log}
wanted=${2:-1}
folder=$(dirname "$log")
mkdir -p "$folder"

export JACK_NO_AUDIO_RESERVATION=1

names=()
pids=()
logs=()

# Starts server $1 logging to $2; 0 once it answers, 1 when it did not start,
# 2 when every server slot of the machine is taken.
startServer() {
    local name=$1 serverLog=$2 pid
    # The default client timeout (500 ms) stays: a longer one lets a single
    # stalled test process hold up every other client's cycle for that long.
    JACK_DEFAULT_SERVER="$name" jackd --no-realtime -n "$name" -d dummy -r 48000 -p 256 >"$serverLog" 2>&1 &
    pid=$!

    if JACK_DEFAULT_SERVER="$name" jack_wait --wait --timeout 60 >/dev/null 2>&1 && kill -0 "$pid" 2>/dev/null; then
        names+=("$name")
        pids+=("$pid")
        logs+=("$name: $serverLog")
        return 0
    fi

    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    grep -q "Too many servers already active" "$serverLog" && return 2
    return 1
}

# JACK keeps a few server slots per machine. The first server waits for one
# when other runs beside this one hold them all (it is started again as soon as
# a slot frees, for up to ten minutes) rather than failing the whole run; the
# pool's further servers are only taken while slots are free, leaving the rest
# to those runs.
deadline=$((SECONDS + 600))
result=0
while :; do
    startServer "kalvo_test_$$" "$log" && result=0 || result=$?
    if [ "$result" -ne 2 ] || [ "$SECONDS" -ge "$deadline" ]; then
        break
    fi
    echo "All JACK server slots are taken by other runs; trying again..." >&2
    sleep 5
done

if [ "$result" -ne 0 ]; then
    echo "The JACK server did not start, so the real-time tests cannot run. Its log ($log):" >&2
    cat "$log" >&2
    exit 1
fi

for ((i = 1; i < wanted; ++i)); do
    serverLog="${log%.log}.$i.log"
    startServer "kalvo_test_$$_$i" "$serverLog" && result=0 || result=$?
    if [ "$result" -ne 0 ]; then
        echo "JACK server $((i + 1)) of $wanted did not start ($serverLog); the tests share ${#names[@]}" >&2
        break
    fi
done

printf 'export JACK_DEFAULT_SERVER=%q\nexport KALVO_JACK_PID=%q\nexport KALVO_JACK_PIDS=%q\nKALVO_JACK_LOGS=%q\n' \
    "${names[0]}" "${pids[0]}" "${pids[*]}" "$(IFS=';'; echo "${logs[*]}")" >"$folder/jack.env"

{
    printf '{\n  "version": { "major": 1, "minor": 0 },\n  "local": [\n    {\n      "jack": [\n'
    for ((i = 0; i < ${#names[@]}; ++i)); do
        printf '        { "id": "%s", "slots": 1 }%s\n' "${names[$i]}" "$([ $((i + 1)) -lt ${#names[@]} ] && echo ,)"
    done
    printf '      ]\n    }\n  ]\n}\n'
} >"$folder/jack-resources.json"
