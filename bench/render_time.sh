#!/usr/bin/env bash
# Times `sg-render FILE -o x.png` on the tallest picture of the corpus (the
# one with the most rows), with hyperfine when it is installed, else `time`.
# Usage: bench/render_time.sh [BUILD_DIR] [CORPUS_DIR]
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build/plain}
corpus=${2:-$here/../shared/corpus}
render=$build/host/sg-render
[ -x "$render" ] || { echo "render_time: no $render (build first)" >&2; exit 1; }
[ -d "$corpus" ] || { echo "render_time: no corpus at $corpus" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The tallest picture: the largest BinaryText output.
tallest= most=0
for f in "$corpus"/*.[aA][nNsS][sScC]; do
  "$render" "$f" -o "$work/probe.bin"
  size=$(stat -c %s "$work/probe.bin")
  if [ "$size" -gt "$most" ]; then most=$size tallest=$f; fi
done
echo "tallest: $(basename "$tallest"), $((most / 160)) rows, $(stat -c %s "$tallest") bytes"

if command -v hyperfine >/dev/null; then
  hyperfine --warmup 3 "$render '$tallest' -o $work/x.png"
else
  time "$render" "$tallest" -o "$work/x.png"
fi
