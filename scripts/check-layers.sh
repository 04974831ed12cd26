#!/usr/bin/env bash
# Fails when a source file includes a header of a layer above its own.
# The layers, lowest first, as cmake/KalvoLayers.cmake lists them; files
# directly in src/ are the application ("app"), tests/<layer> test that layer.
set -euo pipefail
cd "$(dirname "$0")/.."

layers="base platform engine hosting audio composition song mastering core ui app"

git ls-files -z -- 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' \
  | xargs -0 grep -n -H -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^/"]+/' \
  | awk -v layers="$layers" '
    BEGIN { n = split(layers, names, " "); for (i = 1; i <= n; ++i) rank[names[i]] = i }
    {
        file = $0; sub(/:.*/, "", file)
        rest = substr($0, length(file) + 2); line = rest; sub(/:.*/, "", line)
        text = substr(rest, length(line) + 2)
        split(file, parts, "/")
        own = (parts[1] == "src" && length(parts) == 2) ? "app" : parts[2]
        if (! (own in rank)) next
        target = text; sub(/^[^"]*"/, "", target); sub(/\/.*/, "", target)
        if (! (target in rank)) next
        if (rank[target] > rank[own]) {
            gsub(/^[ \t]+/, "", text)
            printf "%s:%s: layer '\''%s'\'' includes a header of '\''%s'\'' above it: %s\n", file, line, own, target, text
            bad = 1
        }
    }
    END {
        if (bad) { print "Layer check failed: move the code to the right layer, or invert the dependency (an interface or a callback below)."; exit 1 }
        print "Layer check passed."
    }'
