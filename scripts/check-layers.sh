#!/usr/bin/env bash
# Fails when a source file includes a header its layer may not see: one of a
# layer above its own, or of a layer its DEPENDS (src/<layer>/CMakeLists.txt)
# does not name; and on a relative include ("../x.h") or an angle-bracket
# include of a project header (<core/x.h>), which go around the layers.
# The layers, lowest first, as cmake/KalvoLayers.cmake lists them; files
# directly in src/ are the application ("app", above every layer),
# tests/<layer> test that layer and see what it sees. Files git does not track
# yet are checked too.
set -euo pipefail
cd "$(dirname "$0")/.."

layers="base platform engine hosting audio composition song mastering core ui app"

# "<layer> <dep> <dep> ..." per line, from each layer's kalvo_add_layer call.
depends=$(for layer in $layers; do
    [ "$layer" = app ] && continue
    file="src/$layer/CMakeLists.txt"
    [ -f "$file" ] || { echo "Layer check failed: $file is missing" >&2; exit 1; }
    deps=$(tr '\n' ' ' < "$file" \
        | sed -n -E "s/.*kalvo_add_layer\([[:space:]]*$layer([[:space:]][^)]*)?\).*/\1/p" \
        | sed -E 's/[[:space:]]LIBRARIES[[:space:]].*//' \
        | sed -n -E 's/.*DEPENDS[[:space:]]+//p')
    echo "$layer $deps"
done)

{
    git ls-files -z --cached --others --exclude-standard -- \
        'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' 'bench/*.h' 'fuzz/*.cpp' 'fuzz/*.h' \
        | while IFS= read -r -d '' f; do [ -f "$f" ] && printf '%s\0' "$f"; done \
        | xargs -0 -r grep -n -H -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]' || true
} | awk -v layers="$layers" -v depends="$depends" -v untracked="$(git ls-files --others --exclude-standard -- src tests bench fuzz)" '
    BEGIN {
        n = split(layers, names, " ")
        for (i = 1; i <= n; ++i) rank[names[i]] = i
        m = split(depends, lines, "\n")
        for (i = 1; i <= m; ++i) {
            k = split(lines[i], words, " ")
            for (j = 2; j <= k; ++j) sees[words[1], words[j]] = 1
        }
        # The application sees every layer.
        for (i = 1; i < n; ++i) sees["app", names[i]] = 1
        u = split(untracked, files, "\n")
        for (i = 1; i <= u; ++i) isUntracked[files[i]] = 1
    }
    function fail(file, line, what, text) {
        gsub(/^[ \t]+/, "", text)
        printf "%s:%s: %s%s: %s\n", file, line, what, (file in isUntracked) ? " (file not tracked by git)" : "", text
        bad = 1
    }
    {
        file = $0; sub(/:.*/, "", file)
        rest = substr($0, length(file) + 2); line = rest; sub(/:.*/, "", line)
        text = substr(rest, length(line) + 2)
        split(file, parts, "/")
        own = ""
        if (parts[1] == "src") own = (length(parts) == 2) ? "app" : parts[2]
        else if (parts[1] == "tests" && (parts[2] in rank)) own = parts[2]

        target = text
        if (target ~ /^[ \t]*#[ \t]*include[ \t]*</) {
            sub(/^[^<]*</, "", target); sub(/>.*/, "", target)
            first = target; sub(/\/.*/, "", first)
            if ((first in rank) || first == "support")
                fail(file, line, "angle-bracket include of a project header (use quotes)", text)
            next
        }
        sub(/^[^"]*"/, "", target); sub(/".*/, "", target)
        if (target ~ /(^|\/)\.\.?\//) {
            fail(file, line, "relative include (name the header from its layer, or from the test folder root)", text)
            next
        }
        if (own == "" || index(target, "/") == 0) next
        first = target; sub(/\/.*/, "", first)
        if (! (first in rank) || first == own) next
        if (rank[first] > rank[own])
            fail(file, line, "layer '\''" own "'\'' includes a header of '\''" first "'\'' above it", text)
        else if (! ((own, first) in sees))
            fail(file, line, "layer '\''" own "'\'' includes a header of '\''" first "'\'', which its DEPENDS does not name", text)
    }
    END {
        if (bad) { print "Layer check failed: move the code to the right layer, or invert the dependency (an interface or a callback below)."; exit 1 }
        print "Layer check passed."
    }'
