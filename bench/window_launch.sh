#!/usr/bin/env bash
# Launch to first frame of the window viewer under Xvfb: `sg --max-frames=1`
# opens its window, shows the first frame and ends, timed whole by
# hyperfine; with the GL probe's answer in the cache (the usual launch) and
# with the cache emptied before every run (the first launch on a display).
#   bench/window_launch.sh [BUILD_DIR] [FILE]
# SG_BEFORE: another sg timed beside it (a build before a change).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$here/build/plain}" && pwd)"
art="$(readlink -f "${2:-$here/demo/sgdemo.ans}")"
command -v Xvfb >/dev/null || { echo "window_launch: Xvfb is not installed" >&2; exit 1; }
command -v hyperfine >/dev/null || { echo "window_launch: hyperfine is not installed" >&2; exit 1; }
source "$here/scripts/xvfb.sh"
work="$(mktemp -d)"
xvfb=
trap 'kill $xvfb 2>/dev/null || true; rm -rf "$work"' EXIT
start_xvfb "$work" 2560x1440 || { echo "window_launch: Xvfb did not start" >&2; exit 1; }
export XDG_CACHE_HOME="$work/cache"
cd "$(dirname "$art")"
run() { echo "$1 --max-frames=1 '$(basename "$art")' >/dev/null 2>&1 || [ \$? = 125 ]"; }
commands=()
[ -z "${SG_BEFORE:-}" ] || commands+=(-n before "$(run "$SG_BEFORE")")
commands+=(-n "cached probe" "$(run "$build/host/sg")")
hyperfine --warmup 3 --runs 30 "${commands[@]}"
hyperfine --warmup 3 --runs 30 --prepare "rm -rf '$work/cache'" -n "probe every launch" "$(run "$build/host/sg")"
