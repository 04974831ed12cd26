#!/usr/bin/env bash
# Starts JACK servers on the dummy driver (48 kHz, 256-sample blocks), each under
# a name of its own, so that test runs side by side never share one, and waits
# until each answers. Usage: start-jack.sh [log] [servers]
# The first server is the machine's: what names no server of its own (a bench,
# a test outside the pool, Kalvo started by hand) reaches it through
# JACK_DEFAULT_SERVER. With more than one asked for, the others are the suite's
# pool, one test to a server at a time. libjack keeps every client's socket in
# /dev/shm under the client's name alone (JUCE's are always "JuceJackDummy" and
# "JUCEJack"), so two clients of one name opening on two servers at once take
# each other's socket and one of them fails; each server of the pool therefore
# runs in a mount namespace of its own with a private /dev/shm, which its tests
# enter (scripts/jack-namespace.sh). Where no namespace can be made (not root),
# the pool is the first server alone, and its tests take turns.
# The first server logs to the log given (build/jackd.log by default), the
# others to <log without .log>.<n>.log beside it.
# Writes beside the log: jack.env, which names the first server in
# JACK_DEFAULT_SERVER, its process id in KALVO_JACK_PID, every server's in
# KALVO_JACK_PIDS, each pool server's name and process id in
# KALVO_JACK_NAMESPACES ("name=pid ...") and (unexported) each server's name and
# log in KALVO_JACK_LOGS; and jack-resources.json, the pool as a ctest resource
# file (resource type "jack", one slot per server, its name as the id).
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
namespaces=()

# Starts server $1 logging to $2, in a mount namespace of its own with a private
# /dev/shm when $3 is "private"; 0 once it answers, 1 when it did not start, 2
# when every server slot of the machine is taken.
startServer() {
    local name=$1 serverLog=$2 where=${3:-shared} pid
    local inside=()
    # The default client timeout (500 ms) stays: a longer one lets a single
    # stalled test process hold up every other client's cycle for that long.
    local server=(jackd --no-realtime -n "$name" -d dummy -r 48000 -p 256)
    if [ "$where" = private ]; then
        # shellcheck disable=SC2016 # expanded by the shell inside the namespace
        JACK_DEFAULT_SERVER="$name" unshare --mount --propagation private \
            bash -c 'mount -t tmpfs -o mode=1777 kalvo-jack /dev/shm && exec "$@"' bash "${server[@]}" >"$serverLog" 2>&1 &
        pid=$!
        inside=(nsenter "--mount=/proc/$pid/ns/mnt" --)
    else
        JACK_DEFAULT_SERVER="$name" "${server[@]}" >"$serverLog" 2>&1 &
        pid=$!
    fi

    # Until unshare has made the namespace, the process is still in this one.
    if [ "$where" = private ]; then
        for _ in $(seq 600); do
            [ "$(readlink "/proc/$pid/ns/mnt" 2>/dev/null)" != "$(readlink /proc/self/ns/mnt)" ] && break
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
    fi

    if JACK_DEFAULT_SERVER="$name" "${inside[@]}" jack_wait --wait --timeout 60 >/dev/null 2>&1 \
        && kill -0 "$pid" 2>/dev/null; then
        names+=("$name")
        pids+=("$pid")
        logs+=("$name: $serverLog")
        [ "$where" = private ] && namespaces+=("$name=$pid")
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

pool=()
if [ "$wanted" -gt 1 ] && unshare --mount --propagation private true 2>/dev/null; then
    for ((i = 1; i < wanted; ++i)); do
        serverLog="${log%.log}.$i.log"
        if ! startServer "kalvo_test_$$_$i" "$serverLog" private; then
            echo "JACK server $((i + 1)) of $wanted did not start ($serverLog); the pool has $((i - 1))" >&2
            break
        fi
        pool+=("kalvo_test_$$_$i")
    done
elif [ "$wanted" -gt 1 ]; then
    echo "No mount namespace can be made here: the pool is the first JACK server alone, and its tests take turns" >&2
fi
[ ${#pool[@]} -gt 0 ] || pool=("${names[0]}")

printf 'export JACK_DEFAULT_SERVER=%q\nexport KALVO_JACK_PID=%q\nexport KALVO_JACK_PIDS=%q\nexport KALVO_JACK_NAMESPACES=%q\nKALVO_JACK_LOGS=%q\n' \
    "${names[0]}" "${pids[0]}" "${pids[*]}" "${namespaces[*]}" "$(IFS=';'; echo "${logs[*]}")" >"$folder/jack.env"

{
    printf '{\n  "version": { "major": 1, "minor": 0 },\n  "local": [\n    {\n      "jack": [\n'
    for ((i = 0; i < ${#pool[@]}; ++i)); do
        printf '        { "id": "%s", "slots": 1 }%s\n' "${pool[$i]}" "$([ $((i + 1)) -lt ${#pool[@]} ] && echo ,)"
    done
    printf '      ]\n    }\n  ]\n}\n'
} >"$folder/jack-resources.json"
