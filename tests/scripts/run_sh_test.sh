#!/usr/bin/env bash
# The README's first command, scripts/run.sh, run as it shows it (without a
# pattern, and with one and an attribute) in a window on a virtual X server.
# Key scripts end each run; a frame bound and a timeout keep a fault from hanging.
set -euo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"
command -v Xvfb >/dev/null || { echo "run.sh test: Xvfb is not installed" >&2; exit 1; }

source "$here/scripts/xvfb.sh"

work="$(mktemp -d)"
xvfb=
trap 'kill $xvfb 2>/dev/null || true; rm -rf "$work"' EXIT
start_xvfb "$work" 1024x768 || { echo "run.sh test: Xvfb did not start" >&2; exit 1; }

failed=0
# expect CODE TEXT -- ARGUMENTS: runs scripts/run.sh from the repository's top.
expect() {
  local want="$1" text="$2"
  shift 3
  local code=0
  (cd "$here" && timeout 120 scripts/run.sh "$@") >"$work/out" 2>"$work/err" || code=$?
  if [ "$code" != "$want" ] || ! grep -qF -- "$text" "$work/out"; then
    echo "FAIL: scripts/run.sh $* gave exit $code (want $want), output without '$text':" >&2
    tail -n 5 "$work/out" "$work/err" >&2
    failed=1
  else
    echo "ok: scripts/run.sh $*"
  fi
}

expect 0 "Scrollglass V1.30 by " -- --keys='idle esc' --max-frames=20000
expect 0 "Scrollglass V1.30 by " -- --keys='idle enter' --max-frames=20000 'demo/*.ans' 15
# The frame bound ends a run that waits for a key.
expect 125 "You have up to 204800 lines." -- --max-frames=300
exit "$failed"
