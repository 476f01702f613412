#!/usr/bin/env bash
# Processor time and memory of the window viewer under Xvfb: 10 seconds at
# rest, then 10 seconds scrolling with a held key. Prints % of one core for
# each phase, and the resident memory at the end.
#   bench/window_cpu.sh [BUILD_DIR] [FILE-OR-PATTERN]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$here/build/plain}" && pwd)"
art="${2:-$here/demo/sgdemo.ans}"
sg="$build/host/sg"
command -v Xvfb >/dev/null || { echo "window_cpu: Xvfb is not installed" >&2; exit 1; }
command -v xdotool >/dev/null || { echo "window_cpu: xdotool is not installed" >&2; exit 1; }

display=":$((RANDOM % 400 + 100))"
Xvfb "$display" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$viewer" 2>/dev/null || true; kill "$xvfb" 2>/dev/null || true' EXIT
sleep 1
export DISPLAY="$display" SDL_AUDIODRIVER=dummy

cd "$(dirname "$art")"
"$sg" --scale=1 "$(basename "$art")" >/dev/null &
viewer=$!
sleep 3  # start-up and the opening transition

ticks() {  # user + system time of the viewer, in clock ticks
  awk '{print $14 + $15}' "/proc/$viewer/stat"
}
hz=$(getconf CLK_TCK)

window=$(xdotool search --sync --onlyvisible --pid "$viewer" | head -n 1)
xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"

t0=$(ticks)
sleep 10
t1=$(ticks)
xdotool keydown Down
sleep 10
t2=$(ticks)
xdotool keyup Down

rss=$(awk '/VmRSS/ {print $2}' "/proc/$viewer/status")
hwm=$(awk '/VmHWM/ {print $2}' "/proc/$viewer/status")

awk -v a="$t0" -v b="$t1" -v c="$t2" -v hz="$hz" -v rss="$rss" -v hwm="$hwm" 'BEGIN {
  printf "at rest:   %.1f %% of one core\n", (b - a) / hz / 10 * 100
  printf "scrolling: %.1f %% of one core\n", (c - b) / hz / 10 * 100
  printf "resident:  %.1f MB (peak %.1f MB)\n", rss / 1024, hwm / 1024
}'
# Esc held a moment, as a hand would, so that the viewer sees it.
xdotool keydown Escape
sleep 0.3
xdotool keyup Escape
wait "$viewer" || true
