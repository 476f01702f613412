#!/usr/bin/env bash
# Fuzzes for a number of seconds (default 60): builds the fuzz preset, writes
# the seeds, then runs two libFuzzer targets side by side for that time, each
# over its corpus in build/fuzz (kept between runs) and its seeds: the
# renderer (render_fuzz) and the machine's services (services_fuzz). Extra
# arguments go to both, e.g. -fork=8. A crash leaves its input in
# build/fuzz/artifacts/ and fails the script. Each target's running output
# goes to a log whose path is printed; the final statistics (or the crash's
# report) are shown from it.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)"
out=build/fuzz
rm -rf "$out/seeds" "$out/service-seeds"
fuzz/make_seeds.sh "$out/seeds" >/dev/null
fuzz/make_service_seeds.sh "$out/service-seeds" >/dev/null
mkdir -p "$out/corpus" "$out/service-corpus" "$out/artifacts"

# run NAME CORPUS SEEDS DICT MAX_LEN: one target in the background, its
# output in $out/NAME.log.
run() {
  local name=$1 corpus=$2 seeds=$3 dict=$4 max_len=$5
  "$out/fuzz/$name" "$corpus" "$seeds" -dict="$dict" -max_len="$max_len" \
    -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$out/artifacts/$name-" \
    "${extra[@]}" >"$out/$name.log" 2>&1
}
extra=("$@")
echo "fuzz: $seconds seconds of libFuzzer, the renderer's output in $out/render_fuzz.log" \
  "and the services' in $out/services_fuzz.log"
run render_fuzz "$out/corpus" "$out/seeds" fuzz/ansi.dict 100000 &
render=$!
run services_fuzz "$out/service-corpus" "$out/service-seeds" fuzz/services.dict 4096 &
services=$!
code=0
for target in render_fuzz:$render services_fuzz:$services; do
  name=${target%%:*}
  status=0
  wait "${target##*:}" || status=$?
  log="$out/$name.log"
  if [ "$status" -eq 0 ]; then
    echo "$name:"
    # A run's statistics; with -fork, its last status line.
    grep -E '^(stat::|Done )' "$log" || grep -E '^#[0-9]+: cov' "$log" | tail -n 1 || true
  else
    tail -n 40 "$log"
    echo "fuzz: $name failed (exit $status); the whole output is in $log"
    code=$status
  fi
done
exit "$code"
