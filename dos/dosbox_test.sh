#!/usr/bin/env bash
# SG.COM in DOSBox. Mode "console": the start-up refusals (no argument, no
# EMS, nothing matching), each checked by its exit code and by the text
# screen as SCRDUMP.COM writes it to a file. Mode "keys": a run over three
# files under Xvfb with keys typed through xdotool: scrolling, stepping
# forwards and back, Esc, and the user's screen and cursor back afterwards;
# the pictures are compared through DOSBox's own screenshots. Mode "parity":
# DOSBox's screenshots of a few pictures, first screen and scrolled to the
# end (the last also three brightness steps dimmer), against the same
# screens of the machine (`sg --headless`, argument 4),
# pixel for pixel, with the machine's character set loaded into DOSBox's VGA
# by LOADFONT.COM (argument 5), since DOSBox's built-in font is not the same
# VGA font; SG_PARITY_ROM_FONT=1 leaves DOSBox's own font, to measure by how
# much the two fonts differ.
# Exits with 77 (skipped) where DOSBox, Xvfb or xdotool (or, for the parity
# run, the host's sg or Python's PIL) is not installed. SG_PARITY_ART: more
# files (paths) for the parity run, to measure real art with.
set -euo pipefail

mode=$1
sg_com=$2
dump_com=$3
host_sg=${4:+$(readlink -m "$4")}
load_font_com=${5:-}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../scripts/xvfb.sh"

need() { command -v "$1" >/dev/null || { echo "skipped: $1 not installed"; exit 77; }; }
need dosbox
if [ "$mode" != console ]; then
  need Xvfb
  need xdotool
fi
if [ "$mode" = parity ]; then
  [ -x "$host_sg" ] || { echo "skipped: no host sg at '$host_sg' (build the plain preset first)"; exit 77; }
  [ -f "$load_font_com" ] || { echo "no LOADFONT.COM given"; exit 1; }
  /usr/bin/python3 -c "import PIL" 2>/dev/null || { echo "skipped: python3-pil not installed"; exit 77; }
fi

work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  [ -n "${SG_DOSBOX_KEEP:-}" ] && echo "kept $work" || rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# A DOS drive with both programs and a batch file that runs SG with the
# given arguments, writes its exit code to RC.TXT and dumps the screen; the
# third argument, a program run first.
make_drive() {
  local dir=$1 args=$2 first=${3:-REM}
  mkdir -p "$dir/capture"
  cp "$sg_com" "$dir/SG.COM"
  cp "$dump_com" "$dir/SCRDUMP.COM"
  printf '%s\r\n' '@echo off' "$first" 'cls' 'echo Before the viewer.' 'SCRDUMP BEFORE.TXT' \
    "SG $args" \
    'IF ERRORLEVEL 3 GOTO MORE' 'IF ERRORLEVEL 2 GOTO TWO' 'IF ERRORLEVEL 1 GOTO ONE' \
    'ECHO 0>RC.TXT' 'GOTO DUMP' ':MORE' 'ECHO 3+>RC.TXT' 'GOTO DUMP' ':TWO' 'ECHO 2>RC.TXT' \
    'GOTO DUMP' ':ONE' 'ECHO 1>RC.TXT' ':DUMP' 'SCRDUMP AFTER.TXT' >"$dir/T.BAT"
}

write_conf() {
  local dir=$1 ems=$2 machine=${3:-svga_s3}
  cat >"$dir/dosbox.conf" <<CONF
[sdl]
output=surface
[dosbox]
machine=$machine
memsize=16
captures=$dir/capture
[render]
frameskip=0
aspect=false
scaler=none
[cpu]
core=normal
cycles=max
[dos]
ems=$ems
xms=true
[mixer]
nosound=true
[autoexec]
CONF
}

# DOSBox on the drive: the batch file is called, so that the exit after it
# is reached.
box() {
  local dir=$1
  dosbox -conf "$dir/dosbox.conf" -c "mount c $dir" -c "c:" -c "call T.BAT" -c exit
}

exit_code() { tr -d '\r\n ' <"$1/RC.TXT" 2>/dev/null || echo none; }

# The dump's screen lines, trailing blanks dropped.
screen_text() { head -n 25 "$1" | tr -d '\r' | sed 's/ *$//'; }

expect_line() {
  local what=$1 file=$2 text=$3
  screen_text "$file" | grep -aqF -- "$text" || fail "$what: no line \"$text\" on the screen"
}

run_headless() {
  local dir=$1
  HOME=$dir SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 60 bash -c "$(declare -f box); box $dir" \
    >"$dir/dosbox.log" 2>&1 || fail "$dir: DOSBox did not end by itself"
}

title="Scrollglass V1.30 "

console_case() {
  local name=$1 ems=$2 args=$3 message=$4
  local dir=$work/$name
  make_drive "$dir" "$args"
  write_conf "$dir" "$ems"
  run_headless "$dir"
  local code
  code=$(exit_code "$dir")
  [ "$code" = 1 ] || fail "$name: exit code $code, expected 1"
  [ -f "$dir/AFTER.TXT" ] || { fail "$name: no screen dump"; return; }
  expect_line "$name" "$dir/AFTER.TXT" "Before the viewer."  # the user's screen stays
  expect_line "$name" "$dir/AFTER.TXT" "$title"
  expect_line "$name" "$dir/AFTER.TXT" "$message"
  # The title line comes right before the message.
  screen_text "$dir/AFTER.TXT" | grep -a -A1 -F -- "$title" | tail -n 1 | grep -aqxF -- "$message" ||
    fail "$name: \"$message\" does not follow the title line"
}

if [ "$mode" = console ]; then
  console_case usage true "" "Usage: SG <filename.[ANS]>"
  console_case noems false "ART.ANS" "EMS not found."
  console_case nofile true "NOSUCH*" "Error: file not found"
  [ $failures -eq 0 ] && echo "dosbox console: 3 cases passed"
  exit $((failures > 0))
fi

# --- Runs in a window, under Xvfb -------------------------------------------

# DOSBox in a window on the drive $dir, focused for xdotool; sets box to its
# process.
open_box() {
  start_xvfb "$dir" 1024x768 || { fail "Xvfb did not start: $(tail -n 3 "$dir/xvfb.log")"; exit 1; }
  pids+=("$xvfb")

  HOME=$dir SDL_AUDIODRIVER=dummy timeout "${box_time:-150}" bash -c "$(declare -f box); box $dir" >"$dir/dosbox.log" 2>&1 &
  box=$!
  pids+=($box)

  local window=""
  for _ in $(seq 100); do
    window=$(xdotool search --class dosbox 2>/dev/null | head -n 1 || true)
    [ -n "$window" ] && break
    sleep 0.1
  done
  [ -n "$window" ] || { fail "no DOSBox window"; exit 1; }
  xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
}

tap() {
  xdotool keydown "$1"
  sleep 0.15
  xdotool keyup "$1"
}

# DOSBox writes a screenshot of its picture for Ctrl+F5; prints its name.
# Nothing when DOSBox has ended.
shot() {
  local before after
  kill -0 "$box" 2>/dev/null || return 0
  before=$(ls "$dir/capture" | wc -l)
  xdotool key ctrl+F5
  for _ in $(seq 50); do
    after=$(ls "$dir/capture" | wc -l)
    [ "$after" -gt "$before" ] && break
    sleep 0.1
  done
  sleep 0.2
  [ "$after" -gt "$before" ] && ls "$dir/capture"/*.png | sort | tail -n 1
  return 0
}

# A screenshot of a picture at rest: the transitions and glides are over
# once a shot equals one of the two taken before it, half a second apart
# (blinking cells alternate between two pictures); at most $1 shots (20).
still() {
  local older="" previous current
  previous=$(shot)
  for _ in $(seq "${1:-20}"); do
    sleep 0.5
    current=$(shot)
    [ -n "$current" ] || break
    cmp -s "$previous" "$current" && break
    [ -n "$older" ] && cmp -s "$older" "$current" && break
    older=$previous
    previous=$current
  done
  [ -n "$current" ] || { echo "FAIL: DOSBox ended or took no screenshot before all keys were typed"; exit 1; }
  echo "$current"
}

# A picture at rest (at most $1 shots), or the end of the test when there is none.
take() {
  local picture
  picture=$(still "$@") || { echo "$picture"; failures=$((failures + 1)); exit 1; }
  REPLY=$picture
}

settle=${SG_DOSBOX_SETTLE:-3}

# --- Parity: DOSBox's screen against the machine's --------------------------

if [ "$mode" = parity ]; then
  dir=$work/parity
  if [ -n "${SG_PARITY_ROM_FONT:-}" ]; then
    make_drive "$dir" "*.ANS"
  else
    make_drive "$dir" "*.ANS" LOADFONT
    cp "$load_font_com" "$dir/LOADFONT.COM"
  fi
  write_conf "$dir" true vgaonly  # 720 x 400, as the machine's frame
  # The demo picture; the 16 colours on the 8 backgrounds, with the line
  # characters whose 9th column repeats the 8th; blinking cells; a short
  # file, whose status row stands on the first screen's bottom line.
  cp "$here/../demo/sgdemo.ans" "$dir/SGDEMO.ANS"
  {
    for ((bg = 0; bg < 8; bg++)); do
      for ((fg = 0; fg < 16; fg++)); do
        printf '\033[0;%s3%d;4%dm0-%X' "$([ $fg -ge 8 ] && echo '1;')" $((fg % 8)) $bg $fg
      done
      printf '\033[0m\r\n'
      for ((fg = 0; fg < 16; fg++)); do
        printf '\033[0;%s3%d;4%dm\xc4\xc5\xcd\xb3' "$([ $fg -ge 8 ] && echo '1;')" $((fg % 8)) $bg
      done
      printf '\033[0m\r\n'
    done
  } >"$dir/COLOURS.ANS"
  {
    for ((i = 0; i < 12; i++)); do
      printf '\033[0;5;3%d;4%dm Blink %02d \033[0;3%dm steady \033[5;1;37;4%dm\xdb\xdc\xdf\xb0\xb1\xb2 \033[0m\r\n' \
        $((i % 8)) $(((i + 3) % 8)) "$i" $(((i + 1) % 8)) $((i % 8))
    done
  } >"$dir/BLINK.ANS"
  printf '\033[1;33mA short file.\033[0m\r\nIts status row is on the first screen: 0123456789 -=+*\r\n' >"$dir/STATUS.ANS"
  # Every glyph the viewer draws, byte r * 16 + c at row r, column 2c (line
  # feed, carriage return, ^Z and Esc are no glyphs): the machine's whole
  # character set, as LOADFONT.COM loads it.
  for ((r = 0; r < 16; r++)); do
    for ((c = 0; c < 16; c++)); do
      case $((r * 16 + c)) in
        10 | 13 | 26 | 27) printf '  ' ;;
        *) printf "\\x$(printf %02x $((r * 16 + c))) " ;;
      esac
    done
    printf '\r\n'
  done >"$dir/GLYPHS.ANS"
  for art in ${SG_PARITY_ART:-}; do cp "$art" "$dir/$(basename "$art" | tr a-z A-Z)"; done
  mapfile -t names < <(cd "$dir" && ls -- *.ANS | sort)

  # The machine: per picture, four shots eight frames apart (both phases of
  # blinking cells, which change every 16 frames), at the top and after Page
  # Down held to the end.
  phases() { echo "shot:$1_0.png 7 shot:$1_1.png 7 shot:$1_2.png 7 shot:$1_3.png"; }
  script=""
  for ((i = 0; i < ${#names[@]}; i++)); do
    script+=" idle $(phases "$dir/m$i.top") +pgdn ${SG_PARITY_HOLD:-3000} -pgdn idle $(phases "$dir/m$i.end") right"
  done
  # The last picture three steps dimmer: a palette of other colours than the mode's.
  script+=" kpminus 2 kpminus 2 kpminus idle $(phases "$dir/m.dim")"
  (cd "$dir" && "$host_sg" --headless --keys="$script esc" '*.ANS' >"$dir/sg.log" 2>&1) ||
    { fail "sg --headless: $(tail -n 1 "$dir/sg.log")"; exit 1; }

  # DOSBox: the same keys, each picture at rest. Page Down stays held until
  # the view stands still at the end; the glide after it must be over before
  # Right, or it would carry on into the next picture.
  box_time=$((60 + 30 * ${#names[@]}))
  open_box
  sleep "$settle"
  for ((i = 0; i < ${#names[@]}; i++)); do
    take && cp "$REPLY" "$dir/d$i.top.png"
    xdotool keydown Next
    take 600
    xdotool keyup Next
    sleep 2  # the glide from full speed, which does not move a view at its end
    take && cp "$REPLY" "$dir/d$i.end.png"
    [ $((i + 1)) -lt ${#names[@]} ] && tap Right && sleep 1
  done
  for _ in 1 2 3; do
    tap KP_Subtract
    sleep 0.3
  done
  take && cp "$REPLY" "$dir/d.dim.png"
  tap Escape

  for ((i = 0; i < ${#names[@]}; i++)); do
    for at in top end; do
      status=()
      [ $at = end ] || [ "${names[i]}" = STATUS.ANS ] && status=(--status-row)
      [ "${names[i]}" = GLYPHS.ANS ] && status+=(--glyph-sheet)
      if result=$(/usr/bin/python3 "$here/compare_shots.py" "${status[@]}" --diff "$dir/diff$i.$at.png" \
        "$dir/d$i.$at.png" "$dir/m$i.$at"_?.png); then
        echo "${names[i]} ($at): ${result%% against*}"
      else
        fail "${names[i]} ($at): $result"
      fi
    done
  done
  if result=$(/usr/bin/python3 "$here/compare_shots.py" --status-row --diff "$dir/diff.dim.png" \
    "$dir/d.dim.png" "$dir/m.dim"_?.png); then
    echo "${names[-1]} (end, dimmer): ${result%% against*}"
  else
    fail "${names[-1]} (end, dimmer): $result"
  fi
  # The README's picture of SG.COM in DOSBox is the demo's first screen as
  # DOSBox's screenshot has it: compared, pixel for pixel, or taken again
  # with SG_DOCS_PICTURES=DIR (relative to the repository's top: docs).
  for ((i = 0; i < ${#names[@]}; i++)); do
    [ "${names[i]}" = SGDEMO.ANS ] || continue
    if [ -n "${SG_DOCS_PICTURES:-}" ]; then
      keep="$here/../$SG_DOCS_PICTURES/dosbox.png"
      cp "$dir/d$i.top.png" "$keep.new" && mv "$keep.new" "$keep" && echo "took $keep"
    elif ! /usr/bin/python3 -c '
import sys
from PIL import Image
a, b = (Image.open(p).convert("RGB") for p in sys.argv[1:3])
sys.exit(a.size != b.size or a.tobytes() != b.tobytes())' "$dir/d$i.top.png" "$here/../docs/dosbox.png"; then
      fail "docs/dosbox.png is not SG.COM in DOSBox as it is now: SG_DOCS_PICTURES=docs ctest --preset dos -R dosbox_parity takes it again"
    fi
  done
  [ $failures -eq 0 ] && echo "dosbox parity: ${#names[@]} pictures equal to the machine's, at the top and at the end, and the last dimmer; docs/dosbox.png as DOSBox shows the demo"
  exit $((failures > 0))
fi

# --- The keyboard run -------------------------------------------------------

dir=$work/keys
make_drive "$dir" "*.ANS"
write_conf "$dir" true

# Three pictures that differ in every row: coloured, numbered lines, the
# first long enough to scroll.
art() {
  local file=$1 lines=$2 colour=$3 label=$4
  : >"$file"
  for ((i = 1; i <= lines; i++)); do
    printf '\033[1;3%dm%s line %d \033[0;4%dm %s\r\n' "$colour" "$label" "$i" $(((i + colour) % 8)) \
      "$(printf '%*s' $((i % 60)) '' | tr ' ' '#')" >>"$file"
  done
}
art "$dir/ALPHA.ANS" 150 2 Alpha
art "$dir/BRAVO.ANS" 40 3 Bravo
art "$dir/CHARLIE.ANS" 60 5 Charlie

open_box
sleep "$settle"
take && first=$REPLY
xdotool keydown Down
sleep 1.5
xdotool keyup Down
take && scrolled=$REPLY
tap Right
sleep 1
take && second=$REPLY
tap Left
sleep 1
take && first_again=$REPLY
tap Right
sleep 1
take
tap Right
sleep 1
take && third=$REPLY
tap Right  # the last file: no effect
sleep 1
take && third_again=$REPLY
tap Escape

for _ in $(seq 300); do
  kill -0 "$box" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$box" 2>/dev/null && fail "DOSBox still running after Esc"

same() { cmp -s "$1" "$2"; }
same "$first" "$scrolled" && fail "holding Down did not move the view"
same "$first" "$second" && fail "Right did not step to the second file"
same "$second" "$third" && fail "Right did not step to the third file"
same "$first" "$first_again" || fail "Left did not bring back the first file at its top"
same "$third" "$third_again" || fail "Right on the last file changed the picture"

code=$(exit_code "$dir")
[ "$code" = 0 ] || fail "exit code $code, expected 0"
if [ -f "$dir/BEFORE.TXT" ] && [ -f "$dir/AFTER.TXT" ]; then
  # The user's screen is back above the cursor's place at start. The viewer
  # took the cursor's place after its capacity line, which is not part of
  # the saved screen: that row is blank, the exit line stands below it and
  # the cursor below that, in the underline shape.
  read -r _ row col shape < <(grep -a '^cursor' "$dir/BEFORE.TXT" | tr -d '\r')
  row=$((10#$row))
  diff <(screen_text "$dir/BEFORE.TXT" | head -n "$row") \
    <(screen_text "$dir/AFTER.TXT" | head -n "$row") >/dev/null ||
    fail "the screen above the cursor is not the one from before"
  [ -z "$(screen_text "$dir/AFTER.TXT" | sed -n "$((row + 1))p")" ] ||
    fail "the row of the capacity line is not blank"
  screen_text "$dir/AFTER.TXT" | sed -n "$((row + 2))p" | grep -aq "^$title" ||
    fail "no exit line where the viewer took the cursor's place"
  read -r _ arow acol ashape < <(grep -a '^cursor' "$dir/AFTER.TXT" | tr -d '\r')
  [ "$((10#$arow))" = $((row + 2)) ] && [ "$acol" = 00 ] || fail "cursor at $arow,$acol after the exit line"
  [ "$ashape" = 0607 ] || fail "cursor shape $ashape after the run, expected 0607"
  : "$col" "$shape"
else
  fail "no screen dumps"
fi

[ $failures -eq 0 ] && echo "dosbox keys: $(ls "$dir/capture" | wc -l) screenshots taken and compared, screen and cursor back"
exit $((failures > 0))
