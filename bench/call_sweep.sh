#!/usr/bin/env bash
# The whole call sweep (tests/host/call_sweep.sh with stride 1: every
# fallible DOS and EMS call of the scenario failed in turn), timed, on the
# plain build and, when it is built, the sanitizer build.
# Usage: bench/call_sweep.sh [JOBS]
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
jobs=${1:-2}
status=0
for preset in plain sanitize; do
  sg=$here/build/$preset/host/sg
  if [ ! -x "$sg" ]; then
    echo "== $preset: no $sg, skipped"
    continue
  fi
  echo "== $preset, $jobs jobs"
  start=$(date +%s.%N)
  "$here/tests/host/call_sweep.sh" "$sg" 1 "$jobs" || status=1
  echo "time: $(echo "$(date +%s.%N) - $start" | bc) s"
done
exit $status
