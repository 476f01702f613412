#!/usr/bin/env bash
# Builds the viewer and runs it in a window: on the files named, or on the demo art.
#   scripts/run.sh [HOST OPTIONS] [PATTERN [ATTRIBUTE]]
# Host options (words beginning with --, as sg takes them) come first and go to sg.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/setup.sh"
(cd "$here" && cmake --preset plain >/dev/null && cmake --build --preset plain -j "$(nproc)" --target sg)
sg="$here/build/plain/host/sg"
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
