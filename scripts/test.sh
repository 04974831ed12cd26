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
# JACK servers: the first for whatever names none of its own, and a pool beside
# it, each server in a namespace of its own (scripts/start-jack.sh). ctest gives
# each test that opens the audio device (label "jack") a server of the pool to
# itself for its run (RESOURCE_GROUPS "jack:1", tests/CMakeLists.txt), so that
# up to this many less one of those tests run side by side.
jackServers=${KALVO_JACK_SERVERS:-7}
bash scripts/start-jack.sh "$build/jackd.log" "$jackServers"
# shellcheck source=/dev/null
source "$build/jack.env"
# shellcheck disable=SC2086 # one process id per word
trap 'kill $KALVO_JACK_PIDS 2>/dev/null || true' EXIT
resources=(--resource-spec-file "$PWD/$build/jack-resources.json")

export KALVO_TEST_JACK=1
# A test found hung inside libjack's jack_client_close leaves a marker here
# (tests/support/HangWatch.h): the one failure that is run again.
markers="$PWD/$build/Testing/retry-markers"
rm -rf "$markers"
mkdir -p "$markers"
export KALVO_TEST_RETRY_MARKERS="$markers"

# A display whose number the server picks itself (xvfb-run -a guesses a free one,
# and two runs starting together can guess the same).
status=0
bash scripts/own-display.sh ctest --test-dir "$build" --output-on-failure -j"$(nproc)" "${resources[@]}" "$@" || status=$?
if [ "$status" -eq 0 ]; then
    echo "Retried: none"
    exit 0
fi
# A failed test's output names the JACK server it had; the servers' logs stay.
echo "JACK servers and their logs: $KALVO_JACK_LOGS"

# A failed test runs once more only when it opens the JACK device (label "jack",
# tests/CMakeLists.txt) and it, or a child it started, was found inside
# jack_client_close: libjack can deadlock there when JUCE's device scan closes
# the client it has just opened (both threads inside libjack, out of Kalvo's
# reach). Any other failure stands, and the first failure stays in the log above.
failedLog="$build/Testing/Temporary/LastTestsFailed.log"
if [ ! -s "$failedLog" ]; then
    echo "Retried: none"
    exit "$status"
fi
mapfile -t failed < <(sed -E 's/^[0-9]+://' "$failedLog")
declare -A opensJack=()
while IFS= read -r name; do
    opensJack["$name"]=1
done < <(ctest --test-dir "$build" -N -L '^jack$' | sed -n -E 's/^ *Test +#[0-9]+: //p')
declare -A deadlock=()
for marker in "$markers"/*.txt; do
    [ -f "$marker" ] || continue
    name=$(sed -n 1p "$marker")
    deadlock["$name"]=$(sed -n 2p "$marker")
done

retry=()
stands=()
for name in "${failed[@]}"; do
    if [ -n "${opensJack[$name]:-}" ] && [ -n "${deadlock[$name]:-}" ]; then
        retry+=("$name")
    else
        stands+=("$name")
    fi
done

retryStatus=0
summary=()
if [ ${#retry[@]} -gt 0 ]; then
    pattern=""
    for name in "${retry[@]}"; do
        echo "Retrying $name: ${deadlock[$name]}"
        summary+=("$name (${deadlock[$name]})")
        pattern+="${pattern:+|}$(printf '%s' "$name" | sed -E 's/[][\\.^$*+?(){}|]/\\&/g')"
    done
    rm -rf "$markers"
    mkdir -p "$markers"
    bash scripts/own-display.sh ctest --test-dir "$build" --output-on-failure "${resources[@]}" -R "^(${pattern})\$" \
        || retryStatus=$?
fi

for name in "${stands[@]}"; do
    echo "Failed, not retried: $name"
done
if [ ${#summary[@]} -gt 0 ]; then
    (IFS=';'; echo "Retried: ${summary[*]}$([ "$retryStatus" -eq 0 ] && echo ' - passed the second time' || echo ' - failed again')")
else
    echo "Retried: none"
fi

[ ${#stands[@]} -eq 0 ] && [ "$retryStatus" -eq 0 ]
