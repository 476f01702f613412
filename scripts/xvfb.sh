# Sourced by the scripts that run the window: start_xvfb DIR SIZE starts a
# virtual X server of SIZE (e.g. 1024x768) that picks a free display itself,
# waits until it has named it, and exports DISPLAY; the server's pid is in
# $xvfb (for the caller's trap, set before). False when it did not start.
start_xvfb() {
  local dir="$1" size="$2"
  exec 3>"$dir/display"
  Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  exec 3>&-
  for _ in $(seq 50); do [ -s "$dir/display" ] && break; sleep 0.1; done
  [ -s "$dir/display" ] || return 1
  export DISPLAY=":$(cat "$dir/display")" SDL_AUDIODRIVER=dummy
}
