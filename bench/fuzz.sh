#!/usr/bin/env bash
# Fuzzes the renderer for a number of seconds (default 60): builds the fuzz
# preset, writes the seeds, then runs libFuzzer over build/fuzz/corpus (kept
# between runs) and the seeds. Extra arguments go to libFuzzer, e.g. -fork=8.
# A crash leaves its input in build/fuzz/artifacts/ and fails the script.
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
"$out/fuzz/render_fuzz" "$out/corpus" "$out/seeds" -dict=fuzz/ansi.dict -max_len=100000 \
  -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$out/artifacts/" "$@"
