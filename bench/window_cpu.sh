#!/usr/bin/env bash
# Processor time and memory of the window viewer under Xvfb (3200 x 1800,
# room for scale 4): 10 seconds at rest, then 10 seconds scrolling with a
# held key, at each scale asked for; then, where DOSBox and SG.COM (the dos
# preset's) are there, the same with SG.COM in DOSBox on the same file in the
# same run. Prints the window's size, % of one core for each phase (Xvfb's
# own beside it), and the resident memory at the end.
#   bench/window_cpu.sh [BUILD_DIR] [FILE-OR-PATTERN] [SCALES]
# FILE defaults to the corpus's zv-tutorial.ans (the demo where the corpus is
# missing); SCALES to "1 2 3 4". SG_COM names another SG.COM than
# build/dos/dos/SG.COM; SG_BEFORE, another sg measured beside this one at each
# scale (a build before a change).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$here/build/plain}" && pwd)"
default_art="$here/../shared/corpus/zv-tutorial.ans"
[ -f "$default_art" ] || default_art="$here/demo/sgdemo.ans"
art="$(readlink -f "${2:-$default_art}")"
scales="${3:-1 2 3 4}"
sg="$build/host/sg"
sg_com="${SG_COM:-$here/build/dos/dos/SG.COM}"
command -v Xvfb >/dev/null || { echo "window_cpu: Xvfb is not installed" >&2; exit 1; }
command -v xdotool >/dev/null || { echo "window_cpu: xdotool is not installed" >&2; exit 1; }

source "$here/scripts/xvfb.sh"

work="$(mktemp -d)"
viewer=
xvfb=
trap 'kill $viewer 2>/dev/null || true; kill $xvfb 2>/dev/null || true; rm -rf "$work"' EXIT
start_xvfb "$work" 3200x1800 || { echo "window_cpu: Xvfb did not start" >&2; exit 1; }
hz=$(getconf CLK_TCK)

ticks() {  # user + system time of a process, in clock ticks
  awk '{print $14 + $15}' "/proc/$1/stat"
}

# Measures the viewer ($viewer, its window found by the command given) as
# it rests and scrolls; prints one line, headed $1.
measure() {
  local what=$1 window
  shift
  sleep "${settle:-3}"  # start-up and the opening transition
  window=$(timeout 30 "$@" | head -n 1)
  [ -n "$window" ] || { echo "$what: no window"; return 0; }
  xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
  sleep 1
  local t0 t1 t2 x0 x1 x2 rss size
  size=$(xdotool getwindowgeometry "$window" | awk '/Geometry/ {print $2}')
  t0=$(ticks "$viewer") x0=$(ticks "$xvfb")
  sleep 10
  t1=$(ticks "$viewer") x1=$(ticks "$xvfb")
  xdotool keydown Down
  sleep 10
  t2=$(ticks "$viewer") x2=$(ticks "$xvfb")
  xdotool keyup Down
  rss=$(awk '/VmRSS/ {print $2}' "/proc/$viewer/status")
  awk -v what="$what" -v size="$size" -v a="$t0" -v b="$t1" -v c="$t2" -v hz="$hz" -v rss="$rss" \
      -v xa="$x0" -v xb="$x1" -v xc="$x2" 'BEGIN {
    printf "%-22s %9s  at rest %4.1f %% (Xvfb %4.1f %%)  scrolling %5.1f %% (Xvfb %4.1f %%)  resident %5.1f MB\n",
      what, size, (b - a) / hz / 10 * 100, (xb - xa) / hz / 10 * 100,
      (c - b) / hz / 10 * 100, (xc - xb) / hz / 10 * 100, rss / 1024
  }'
}

# Esc held a moment, as a hand would, so that the viewer sees it.
leave() {
  xdotool keydown Escape
  sleep 0.3
  xdotool keyup Escape
  for _ in $(seq 50); do kill -0 "$viewer" 2>/dev/null || break; sleep 0.1; done
  kill "$viewer" 2>/dev/null || true
  wait "$viewer" 2>/dev/null || true
}

cd "$(dirname "$art")"
for scale in $scales; do
  for one in ${SG_BEFORE:+"$SG_BEFORE"} "$sg"; do
    "$one" --scale="$scale" "$(basename "$art")" >/dev/null &
    viewer=$!
    name="sg, scale $scale"
    [ -z "${SG_BEFORE:-}" ] || { [ "$one" = "$sg" ] && name="sg after, scale $scale" || name="sg before, scale $scale"; }
    measure "$name" xdotool search --sync --onlyvisible --pid "$viewer"
    leave
  done
done

if ! command -v dosbox >/dev/null || [ ! -f "$sg_com" ]; then
  echo "DOSBox or $sg_com missing: no comparison (scripts/setup.sh; cmake --build --preset dos)"
  exit 0
fi
# SG.COM on a drive of its own, the file under an 8.3 name. DOSBox draws into
# its window's surface as sg does, scaled by its own normal2x and normal3x
# ("forced": it leaves a mode of 640 x 400 unscaled otherwise; it has no 4x
# of that kind, and its text is 8 pixels wide, so its window is 640 x 400
# times the scale); a fixed speed (a fast 486), as cycles=max would take a
# whole core whatever the program does.
drive="$work/drive"
mkdir -p "$drive"
cp "$sg_com" "$drive/SG.COM"
cp "$art" "$drive/ART.ANS"
for scale in $scales; do
  case $scale in
    1) scaler=none ;;
    2) scaler="normal2x forced" ;;
    3) scaler="normal3x forced" ;;
    *) echo "DOSBox, scale $scale: no such scaler in DOSBox"; continue ;;
  esac
  cat >"$work/dosbox.conf" <<CONF
[sdl]
output=surface
[dosbox]
machine=svga_s3
memsize=16
[render]
frameskip=0
aspect=false
scaler=$scaler
[cpu]
core=normal
cycles=fixed 40000
[dos]
ems=true
[mixer]
nosound=true
CONF
  HOME="$work" dosbox -conf "$work/dosbox.conf" -c "mount c $drive" -c "c:" -c "SG ART.ANS" \
    -c exit >"$work/dosbox-$scale.log" 2>&1 &
  viewer=$!
  # SG.COM takes some seconds to render the file at this speed.
  settle=10 measure "DOSBox SG.COM, scale $scale" xdotool search --sync --onlyvisible --class dosbox
  leave
done
