#!/usr/bin/env bash
# Builds the viewer and runs it in a window: on the files named, or on the demo art.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/setup.sh"
cmake --preset plain -S "$here" >/dev/null
cmake --build --preset plain -j "$(nproc)" --target sg
if [ $# -eq 0 ]; then
  cd "$here/demo"
  exec "$here/build/plain/host/sg/sg" '*.ans'
fi
exec "$here/build/plain/host/sg/sg" "$@"
