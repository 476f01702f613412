#!/usr/bin/env bash
# Builds the viewer and runs it in a window: on the files named, or on the demo art.
#   scripts/run.sh [HOST OPTIONS] [PATTERN [ATTRIBUTE]]
# Host options (words beginning with --, as sg takes them) come first and go to sg.
# Installs and builds only what the viewer needs (the viewer preset: sg, its
# window and sg-render in build/viewer/host/), none of the tests' toolchain.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/setup.sh" --viewer
(cd "$here" && cmake --preset viewer >/dev/null && cmake --build --preset viewer -j "$(nproc)")
sg="$here/build/viewer/host/sg"
options=()
while [ $# -gt 0 ] && [[ "$1" == --* ]]; do
  options+=("$1")
  shift
  [ "${options[-1]}" = "--" ] && break
done
if [ $# -eq 0 ]; then
  cd "$here/demo"
  exec "$sg" "${options[@]}" '*.ans'
fi
exec "$sg" "${options[@]}" "$@"
