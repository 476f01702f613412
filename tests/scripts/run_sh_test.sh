#!/usr/bin/env bash
# The README's first command, scripts/run.sh, run as it shows it (without a
# pattern, and with one and an attribute) in a window on a virtual X server.
# Key scripts end each run; a frame bound and a timeout keep a fault from hanging.
# What it installs: on a machine where no package is installed (dpkg-query
# says so, apt-get only notes its words), exactly the viewer's packages; and
# none of the tests' toolchain comes with them on a fresh, minimal Debian (as
# apt-get resolves them there, by scripts/fresh_packages.py).
set -euo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"
command -v Xvfb >/dev/null || { echo "run.sh test: Xvfb is not installed" >&2; exit 1; }

source "$here/scripts/xvfb.sh"

work="$(mktemp -d)"
xvfb=
trap 'kill $xvfb 2>/dev/null || true; rm -rf "$work"' EXIT
start_xvfb "$work" 1024x768 || { echo "run.sh test: Xvfb did not start" >&2; exit 1; }

failed=0
fail() {
  echo "FAIL: $*" >&2
  failed=1
}

# A machine with nothing installed, whose apt-get notes what it is asked for.
mkdir "$work/bare"
printf '#!/bin/sh\nexit 1\n' >"$work/bare/dpkg-query"
printf '#!/bin/sh\necho "$*" >>"%s/apt-get.log"\n' "$work" >"$work/bare/apt-get"
printf '#!/bin/sh\nexec "$@"\n' >"$work/bare/sudo"
chmod +x "$work/bare/"*
viewer=$("$here/scripts/setup.sh" --viewer --list)
# The heavy part of the tests' toolchain, which only scripts/test.sh needs.
toolchain="emscripten chromium nodejs clang dosbox lintian libgtest-dev libbenchmark-dev xvfb"

# expect CODE TEXT -- ARGUMENTS: runs scripts/run.sh from the repository's top
# (the first run with PATH_FIRST before PATH, and time to build).
expect() {
  local want="$1" text="$2"
  shift 3
  local code=0
  (cd "$here" && PATH="${path_first:+$path_first:}$PATH" timeout 300 scripts/run.sh "$@") \
    >"$work/out" 2>"$work/err" || code=$?
  if [ "$code" != "$want" ] || ! grep -qF -- "$text" "$work/out"; then
    fail "scripts/run.sh $* gave exit $code (want $want), output without '$text':"
    tail -n 5 "$work/out" "$work/err" >&2
  else
    echo "ok: scripts/run.sh $*"
  fi
}

path_first="$work/bare"
expect 0 "Scrollglass V1.30 by " -- --keys='idle esc' --max-frames=20000
path_first=
asked=$(sed -n 's/^install .*--no-install-recommends //p' "$work/apt-get.log" 2>/dev/null | tr ' ' '\n')
[ "$(sort <<<"$asked")" = "$(sort <<<"$viewer")" ] ||
  fail "on a bare machine run.sh asks apt-get for '$(tr '\n' ' ' <<<"$asked")', not the viewer's packages"
if resolved=$("$here/scripts/fresh_packages.py" --viewer --names 2>"$work/fresh.err"); then
  pulled=$(comm -12 <(sort <<<"$resolved") <(tr ' ' '\n' <<<"$toolchain" | sort) | tr '\n' ' ')
  [ -z "$pulled" ] || fail "on a fresh Debian the viewer's packages bring the tests' $pulled"
  echo "ok: run.sh installs $(wc -l <<<"$resolved") packages on a fresh Debian, none of the tests' toolchain"
else
  echo "run.sh test: no fresh install resolved ($(tail -n 1 "$work/fresh.err")); skipped that check"
fi
expect 0 "Scrollglass V1.30 by " -- --keys='idle enter' --max-frames=20000 'demo/*.ans' 15
# The frame bound ends a run that waits for a key.
expect 125 "You have up to 204800 lines." -- --max-frames=300
exit "$failed"
