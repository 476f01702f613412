#!/usr/bin/env bash
# Fuzzes the renderer for a number of seconds (default 60): builds the fuzz
# preset, writes the seeds, then runs libFuzzer over build/fuzz/corpus (kept
# between runs) and the seeds. Extra arguments go to libFuzzer, e.g. -fork=8.
# A crash leaves its input in build/fuzz/artifacts/ and fails the script.
# libFuzzer's running output goes to build/fuzz/fuzz.log, whose path is
# printed; the final statistics (or the crash's report) are shown from it.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)"
out=build/fuzz
rm -rf "$out/seeds"
fuzz/make_seeds.sh "$out/seeds" >/dev/null
mkdir -p "$out/corpus" "$out/artifacts"
log="$out/fuzz.log"
echo "fuzz: $seconds seconds of libFuzzer, its output in $log"
code=0
"$out/fuzz/render_fuzz" "$out/corpus" "$out/seeds" -dict=fuzz/ansi.dict -max_len=100000 \
  -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$out/artifacts/" "$@" \
  >"$log" 2>&1 || code=$?
if [ "$code" -eq 0 ]; then
  grep -E '^(stat::|Done )' "$log" || true
else
  tail -n 40 "$log"
  echo "fuzz: failed (exit $code); the whole output is in $log"
fi
exit "$code"
