#!/usr/bin/env bash
# Runs a command on a virtual display of its own. A window test whose popup
# menu or dialog needs the keyboard focus would otherwise lose it to the
# windows of tests running beside it on a shared display, and JUCE closes a
# popup as soon as its application loses the focus. Without Xvfb the command
# runs on whatever display there is.
set -uo pipefail

if ! command -v Xvfb >/dev/null 2>&1; then
    exec "$@"
fi

dir=$(mktemp -d)
exec 3>"$dir/display"
# -displayfd: the server picks a free display number itself, so runs side by side never collide.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >"$dir/xvfb.log" 2>&1 &
xvfb=$!
exec 3>&-
trap 'kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; rm -rf "$dir"' EXIT
trap 'exit 143' TERM INT

# Up to a minute: a loaded machine can take seconds to start it.
for _ in $(seq 1200); do
    [ -s "$dir/display" ] && break
    kill -0 "$xvfb" 2>/dev/null || break
    sleep 0.05
done

if [ ! -s "$dir/display" ]; then
    echo "own-display.sh: Xvfb did not start; its log:" >&2
    cat "$dir/xvfb.log" >&2
    exit 1
fi

DISPLAY=":$(head -n1 "$dir/display")"
export DISPLAY
"$@"
