#!/usr/bin/env bash
# A virtual X server on a free display, for what runs a window.
#
# Sourced: start_xvfb DIR SIZE starts a server of SIZE (e.g. 1024x768) that
# picks a free display itself, waits until it has named it (it does so once
# it takes clients), and exports DISPLAY; the server's pid is in $xvfb (for
# the caller's trap, set before), its output in DIR/xvfb.log. False when it
# did not start.
#
# Run: scripts/xvfb.sh SIZE COMMAND... runs COMMAND on a server of its own
# and ends the server after it, with COMMAND's exit code. Where Xvfb is not
# installed, COMMAND runs with no DISPLAY at all (not the user's).
start_xvfb() {
  local dir="$1" size="$2"
  Xvfb -displayfd 3 -screen 0 "${size}x24" -noreset -nolisten tcp \
    3>"$dir/display" </dev/null >"$dir/xvfb.log" 2>&1 &
  xvfb=$!
  for _ in $(seq 100); do
    [ -s "$dir/display" ] && break
    kill -0 "$xvfb" 2>/dev/null || break
    sleep 0.1
  done
  [ -s "$dir/display" ] || return 1
  export DISPLAY=":$(tr -d '\n' <"$dir/display")" SDL_AUDIODRIVER=dummy
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -u
  size="$1"
  shift
  unset DISPLAY
  if command -v Xvfb >/dev/null; then
    xvfb_dir="$(mktemp -d)"
    xvfb=
    trap 'kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null; rm -rf "$xvfb_dir"' EXIT
    start_xvfb "$xvfb_dir" "$size" ||
      { echo "xvfb.sh: Xvfb did not start: $(tail -n 3 "$xvfb_dir/xvfb.log")" >&2; exit 1; }
  fi
  code=0
  "$@" || code=$?
  exit "$code"
fi
