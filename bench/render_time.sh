#!/usr/bin/env bash
# Times `sg-render FILE -o x.png` on the tallest picture of the corpus (the
# one with the most rows), with hyperfine when it is installed, else `time`.
# With Debian's ansilove installed (a peer to compare against), also prints
# sg-render's wall time and output size against `ansilove -b 9`'s (the same
# 720-dot width) on that picture and on the whole corpus, one process a file.
# Usage: bench/render_time.sh [BUILD_DIR] [CORPUS_DIR] [TALL_FILE]
# (TALL_FILE: the picture to time in place of the tallest, e.g. zv-tutorial.ans)
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build/plain}
corpus=${2:-$here/../shared/corpus}
chosen=${3:-}
render=$build/host/sg-render
[ -x "$render" ] || { echo "render_time: no $render (build first)" >&2; exit 1; }
[ -d "$corpus" ] || { echo "render_time: no corpus at $corpus" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

files=("$corpus"/*.[aA][nNsS][sScC])

# The tallest picture: the largest BinaryText output.
tallest= most=0
[ -z "$chosen" ] || files_to_probe=("$corpus/$chosen")
for f in "${files_to_probe[@]:-${files[@]}}"; do
  "$render" "$f" -o "$work/probe.bin"
  size=$(stat -c %s "$work/probe.bin")
  if [ "$size" -gt "$most" ]; then most=$size tallest=$f; fi
done
echo "picture: $(basename "$tallest"), $((most / 160)) rows, $(stat -c %s "$tallest") bytes"

if command -v hyperfine >/dev/null; then
  hyperfine --warmup 3 "$render '$tallest' -o $work/x.png"
else
  time "$render" "$tallest" -o "$work/x.png"
fi

if ! command -v ansilove >/dev/null; then
  echo "ansilove is not installed: no comparison (apt-get install ansilove)"
  exit 0
fi

# Milliseconds of wall time that the command takes.
millis() {
  local t0 t1
  t0=$(date +%s%N)
  "$@" >/dev/null 2>&1
  t1=$(date +%s%N)
  echo $(((t1 - t0) / 1000000))
}
median() { sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
sg_one() { "$render" "$1" -o "$2"; }
peer_one() { ansilove -b 9 "$1" -o "$2"; }
# Every corpus file, one process each, into the folder $2.
batch() {
  local i=0 f
  for f in "${files[@]}"; do
    i=$((i + 1))
    "$1" "$f" "$2/$i.png" || true
  done
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2fx", a / b}'; }

# Runs of the two side by side, alternately, so that the machine's load
# falls on both alike; medians.
mkdir -p "$work/sg" "$work/peer"
sg_tall=() peer_tall=() sg_batch=() peer_batch=()
for run in 1 2 3 4 5 6 7 8 9; do
  sg_tall+=("$(millis sg_one "$tallest" "$work/sg.png")")
  peer_tall+=("$(millis peer_one "$tallest" "$work/peer.png")")
done
for run in 1 2 3; do
  sg_batch+=("$(millis batch sg_one "$work/sg")")
  peer_batch+=("$(millis batch peer_one "$work/peer")")
done
st=$(printf '%s\n' "${sg_tall[@]}" | median) pt=$(printf '%s\n' "${peer_tall[@]}" | median)
sb=$(printf '%s\n' "${sg_batch[@]}" | median) pb=$(printf '%s\n' "${peer_batch[@]}" | median)
sts=$(stat -c %s "$work/sg.png") pts=$(stat -c %s "$work/peer.png")
sbs=$(cat "$work"/sg/*.png | wc -c) pbs=$(cat "$work"/peer/*.png | wc -c)
echo "against ansilove -b 9 (medians; time and size of sg-render's to ansilove's):"
printf '  %-28s %6s ms vs %6s ms: %s   %9s vs %9s bytes: %s\n' \
  "$(basename "$tallest")" "$st" "$pt" "$(ratio "$st" "$pt")" "$sts" "$pts" "$(ratio "$sts" "$pts")" \
  "batch of ${#files[@]} files" "$sb" "$pb" "$(ratio "$sb" "$pb")" "$sbs" "$pbs" "$(ratio "$sbs" "$pbs")"
