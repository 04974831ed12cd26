#!/usr/bin/env bash
# Fails when a source file includes a header of a layer above its own.
# The layers, lowest first, as cmake/KalvoLayers.cmake lists them; files
# directly in src/ are the application ("app"), tests/<layer> test that layer.
set -euo pipefail
cd "$(dirname "$0")/.."

layers=(base platform engine hosting audio composition song mastering core ui app)
declare -A rank
for i in "${!layers[@]}"; do rank[${layers[$i]}]=$i; done

layer_of() {
    local path=$1 top
    top=$(cut -d/ -f2 <<<"$path")
    if [[ "$path" == src/* && "$path" != src/*/* ]]; then echo app; return; fi
    echo "$top"
}

bad=0
while IFS= read -r file; do
    own=$(layer_of "$file")
    [ -n "${rank[$own]:-}" ] || continue
    while IFS=: read -r line text; do
        target=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^/"]+)\/.*/\1/' <<<"$text")
        [ -n "${rank[$target]:-}" ] || continue
        if (( ${rank[$target]} > ${rank[$own]} )); then
            echo "$file:$line: layer '$own' includes a header of '$target' above it: $(sed -E 's/^[[:space:]]+//' <<<"$text")"
            bad=1
        fi
    done < <(grep -n -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^/"]+/' "$file" || true)
done < <(git ls-files -- 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 2>/dev/null || find src tests -name '*.cpp' -o -name '*.h')

if (( bad )); then
    echo "Layer check failed: move the code to the right layer or invert the dependency (an interface or a callback below)."
    exit 1
fi
echo "Layer check passed."
