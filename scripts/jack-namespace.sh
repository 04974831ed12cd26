#!/usr/bin/env bash
# Runs a command where the JACK server ctest gave it can be reached: a server of
# the pool runs in a mount namespace of its own (scripts/start-jack.sh), which
# the command enters. Without such a server (no ctest allocation, or the pool's
# server is the shared one) the command runs as it is.
set -euo pipefail

server=""
if [ "${CTEST_RESOURCE_GROUP_0:-}" = jack ]; then
    allocation=${CTEST_RESOURCE_GROUP_0_JACK:-}
    server=${allocation#id:}
    server=${server%%,*}
fi

if [ -n "$server" ]; then
    for entry in ${KALVO_JACK_NAMESPACES:-}; do
        if [ "${entry%%=*}" = "$server" ]; then
            exec nsenter "--mount=/proc/${entry#*=}/ns/mnt" "--wd=$PWD" -- "$@"
        fi
    done
fi

exec "$@"
