#!/usr/bin/env bash
# Builds Kalvo and starts it; without a display it runs under a virtual one.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target kalvo

if [ -n "${DISPLAY:-}" ]; then
  exec build/bin/Kalvo "$@"
else
  exec xvfb-run -a build/bin/Kalvo "$@"
fi
