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
status=0
bash scripts/own-display.sh ctest --test-dir "$build" --output-on-failure -j"$(nproc)" "$@" || status=$?
[ "$status" -eq 0 ] && exit 0

# Only a test that opens the JACK device (label "jack", tests/CMakeLists.txt) runs
# once more when it fails: libjack can deadlock in jack_client_close when JUCE's
# device scan closes the client it has just opened (both threads inside libjack,
# out of Kalvo's reach). Every retry is named with its reason, and its first
# failure stays in the log above; any other failure stands.
failedLog="$build/Testing/Temporary/LastTestsFailed.log"
[ -s "$failedLog" ] || exit "$status"
mapfile -t failed < <(sed -E 's/^[0-9]+://' "$failedLog")
declare -A opensJack=()
while IFS= read -r name; do
    opensJack["$name"]=1
done < <(ctest --test-dir "$build" -N -L '^jack$' | sed -n -E 's/^ *Test +#[0-9]+: //p')

retry=()
others=()
for name in "${failed[@]}"; do
    if [ -n "${opensJack[$name]:-}" ]; then
        retry+=("$name")
    else
        others+=("$name")
    fi
done

for name in "${others[@]}"; do
    echo "Not retried: $name (it does not open the JACK device)"
done

retryStatus=0
if [ ${#retry[@]} -gt 0 ]; then
    pattern=""
    for name in "${retry[@]}"; do
        echo "Retrying $name: it opens the JACK device, and libjack can deadlock closing the client JUCE's device scan has just opened"
        pattern+="${pattern:+|}$(printf '%s' "$name" | sed -E 's/[][\\.^$*+?(){}|]/\\&/g')"
    done
    bash scripts/own-display.sh ctest --test-dir "$build" --output-on-failure -R "^(${pattern})\$" || retryStatus=$?
    if [ "$retryStatus" -eq 0 ]; then
        echo "Retried ${#retry[@]} test(s); each passed the second time: ${retry[*]}"
    else
        echo "Retried ${#retry[@]} test(s); some failed again (see above): ${retry[*]}"
    fi
fi

[ ${#others[@]} -eq 0 ] && [ "$retryStatus" -eq 0 ]
