#!/usr/bin/env bash
# Processor time and memory of the window viewer under Xvfb: 10 seconds at
# rest, then 10 seconds scrolling with a held key. Prints % of one core for
# each phase, and the resident memory at the end.
#   bench/window_cpu.sh [BUILD_DIR] [FILE-OR-PATTERN] [SCALE]
# FILE defaults to the corpus's zv-tutorial.ans (the demo where the corpus is
# missing); SCALE to the largest that fits Xvfb's 1600 x 1000 screen (2).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$here/build/plain}" && pwd)"
default_art="$here/../shared/corpus/zv-tutorial.ans"
[ -f "$default_art" ] || default_art="$here/demo/sgdemo.ans"
art="${2:-$default_art}"
scale=()
[ -n "${3:-}" ] && scale=("--scale=$3")
sg="$build/host/sg"
command -v Xvfb >/dev/null || { echo "window_cpu: Xvfb is not installed" >&2; exit 1; }
command -v xdotool >/dev/null || { echo "window_cpu: xdotool is not installed" >&2; exit 1; }

source "$here/scripts/xvfb.sh"

work="$(mktemp -d)"
viewer=
xvfb=
trap 'kill $viewer 2>/dev/null || true; kill $xvfb 2>/dev/null || true; rm -rf "$work"' EXIT
start_xvfb "$work" 1600x1000 || { echo "window_cpu: Xvfb did not start" >&2; exit 1; }

cd "$(dirname "$art")"
"$sg" "${scale[@]}" "$(basename "$art")" >/dev/null &
viewer=$!
sleep 3  # start-up and the opening transition

ticks() {  # user + system time of a process (the viewer by default), in clock ticks
  awk '{print $14 + $15}' "/proc/${1:-$viewer}/stat"
}
hz=$(getconf CLK_TCK)

window=$(xdotool search --sync --onlyvisible --pid "$viewer" | head -n 1)
xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"

t0=$(ticks)
x0=$(ticks "$xvfb")
sleep 10
t1=$(ticks)
xdotool keydown Down
x1=$(ticks "$xvfb")
sleep 10
t2=$(ticks)
x2=$(ticks "$xvfb")
xdotool keyup Down

rss=$(awk '/VmRSS/ {print $2}' "/proc/$viewer/status")
hwm=$(awk '/VmHWM/ {print $2}' "/proc/$viewer/status")

awk -v a="$t0" -v b="$t1" -v c="$t2" -v hz="$hz" -v rss="$rss" -v hwm="$hwm" \
    -v xa="$x0" -v xb="$x1" -v xc="$x2" 'BEGIN {
  printf "at rest:   %.1f %% of one core (Xvfb %.1f %%)\n", (b - a) / hz / 10 * 100, (xb - xa) / hz / 10 * 100
  printf "scrolling: %.1f %% of one core (Xvfb %.1f %%)\n", (c - b) / hz / 10 * 100, (xc - xb) / hz / 10 * 100
  printf "resident:  %.1f MB (peak %.1f MB)\n", rss / 1024, hwm / 1024
}'
# Esc held a moment, as a hand would, so that the viewer sees it.
xdotool keydown Escape
sleep 0.3
xdotool keyup Escape
wait "$viewer" || true
