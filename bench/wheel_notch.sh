#!/usr/bin/env bash
# How far the mouse wheel moves the view: a notch holds Down for 16 frames
# and notches in a row hold it on (WheelNotches and kWheelFrames in
# machine/host_keys.h, the window's and the page's rule). The same holds as
# a key script, headless (the frames are the program's, whatever the clock),
# and the scan line each shot at rest shows found in the whole picture.
#   bench/wheel_notch.sh [BUILD_DIR] [FILE]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$here/build/plain}" && pwd)"
art="${2:-$here/demo/sgdemo.ans}"
[ -f "$art" ] || { echo "wheel_notch: $art is missing" >&2; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp "$art" "$work/ART.ANS"
cd "$work"
"$build/host/sg-render" ART.ANS -o whole.png
for notches in 1 2 3; do
  "$build/host/sg" --headless "--keys=idle +down $((16 * notches)) -down idle shot:$notches.png esc" \
    ART.ANS >/dev/null
done
python3 "$here/bench/scroll_offset.py" whole.png 1.png 2.png 3.png |
  awk '{ printf "%d notch(es) in a row: the view moves %s scan lines\n", NR, $1 }'
