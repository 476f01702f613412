#!/usr/bin/env bash
# Scrolling speed with Down held, in the window (under Xvfb, real clock)
# against headless (virtual clock), in one run: the same key script in both,
# shots after 0.5 s, 2 s and 3 s of the key held, and the scan line each shot
# shows found in the whole picture (sg-render's PNG).
#   bench/scroll_speed.sh [BUILD_DIR] [FILE] [SCALE]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$here/build/plain}" && pwd)"
art="${2:-$here/../shared/corpus/zv-tutorial.ans}"
scale="${3:-1}"
command -v Xvfb >/dev/null || { echo "scroll_speed: Xvfb is not installed" >&2; exit 1; }
[ -f "$art" ] || { echo "scroll_speed: $art is missing" >&2; exit 1; }

source "$here/scripts/xvfb.sh"

work="$(mktemp -d)"
xvfb=
trap 'kill $xvfb 2>/dev/null || true; rm -rf "$work"' EXIT
start_xvfb "$work" 1600x1000 || { echo "scroll_speed: Xvfb did not start" >&2; exit 1; }

cp "$art" "$work/ART.ANS"  # before the cd, so that a relative FILE is found
cd "$work"
"$build/host/sg-render" ART.ANS -o whole.png
# Frames at 70.086 a second: 35 = 0.5 s, 140 = 2 s, 210 = 3 s.
script() { echo "idle +down 35 shot:$1-a.png 105 shot:$1-b.png 70 shot:$1-c.png -down esc"; }
# A window that misses the Esc tap is ended by the frame bound.
"$build/host/sg" --headless "--keys=$(script headless)" ART.ANS >/dev/null
"$build/host/sg" "--scale=$scale" --max-frames=400 "--keys=$(script window)" ART.ANS >/dev/null || true
for run in headless window; do
  read -r a b c < <("$here/bench/scroll_offset.py" whole.png $run-a.png $run-b.png $run-c.png | xargs)
  printf '%-9s after 0.5 s: %5d scan lines; from 2 s to 3 s: %4d scan lines a second\n' \
    "$run" "$a" "$((c - b))"
done
