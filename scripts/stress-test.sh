#!/usr/bin/env bash
# Runs the whole suite several times in a row from a fresh clone of this
# repository's current commit while stress-ng loads every core and the memory
# beside it, to show that no test depends on an idle machine. By hand, not in
# CI. Usage: scripts/stress-test.sh [runs (default 3)] [arguments for ctest...]
# KALVO_STRESS_WORKDIR names the folder for the clone and the results (default:
# build-stress here, so that ccache, whose base folder holds it, finds the
# objects of earlier builds). Exits non-zero when any run failed.
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${1:-3}
shift || true

if ! command -v stress-ng >/dev/null 2>&1; then
    SUDO=""
    [ "$(id -u)" -ne 0 ] && SUDO="sudo"
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends stress-ng >/dev/null
fi

work=${KALVO_STRESS_WORKDIR:-$PWD/build-stress}
mkdir -p "$work"
clone="$work/kalvo"
results="$work/results.txt"
rm -rf "$clone"
git clone --quiet --no-hardlinks "$PWD" "$clone"
git -C "$clone" checkout --quiet "$(git rev-parse HEAD)"

cores=$(nproc)
stress-ng --cpu "$cores" --vm 2 --timeout 0 --quiet >"$work/stress-ng.log" 2>&1 &
stress=$!
trap 'kill "$stress" 2>/dev/null || true; wait "$stress" 2>/dev/null || true' EXIT

{
    echo "Kalvo suite under load: commit $(git -C "$clone" rev-parse --short HEAD), $runs runs"
    echo "stress-ng --cpu $cores --vm 2 (pid $stress) on $cores cores; started $(date -u +%FT%TZ)"
} | tee "$results"

failed=0
for run in $(seq "$runs"); do
    load=$(cut -d' ' -f1-3 /proc/loadavg)
    start=$(date +%s)
    log="$work/run-$run.log"

    if (cd "$clone" && bash scripts/test.sh "$@") >"$log" 2>&1; then
        outcome="passed"
    else
        outcome="FAILED"
        failed=$((failed + 1))
    fi

    summary=$(grep -E "tests passed|tests failed" "$log" | head -n1 || true)
    echo "run $run: $outcome in $(($(date +%s) - start)) s, load average at start $load; ${summary:-no ctest summary (see $log)}" | tee -a "$results"
    # The failing tests by name, as the first ctest run lists them, then what
    # test.sh retried and why.
    sed -n '/The following tests FAILED/,/^Errors while running CTest/p' "$log" | grep -E '^\s+[0-9]+ - ' | sed 's/^/    /' | tee -a "$results" || true
    grep -E '^(Retrying|Retried|Not retried) ' "$log" | sed 's/^/    /' | tee -a "$results" || true
done

echo "load average at the end $(cut -d' ' -f1-3 /proc/loadavg); results in $results" | tee -a "$results"
[ "$failed" -eq 0 ]
