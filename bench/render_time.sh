#!/usr/bin/env bash
# Times sg-render against its peers, in three parts:
# 1. `sg-render FILE -o x.png` on the tallest picture of the corpus (the one
#    with the most rows), or the one named, with hyperfine when installed.
# 2. The compressor's bound (with pigz installed): a picture of 20,000 rows or
#    more (the tall picture repeated) against `pigz -p8` on the same raw rows
#    (the PNG's image data: a filter byte and 4 bits a pixel), both pinned to
#    the same 8 processors (taskset); and on one of them against `pigz -p1`,
#    which is one zlib stream.
# 3. With Debian's ansilove installed: wall time and output size against
#    `ansilove -b 9` (the same 720-dot width) on the tall picture, and on the
#    whole corpus both as one process a file and as one `sg-render -o DIR/`,
#    against ansilove's loop.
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

# Milliseconds of wall time that the command takes.
millis() {
  local t0 t1
  t0=$(date +%s%N)
  "$@" >/dev/null 2>&1
  t1=$(date +%s%N)
  echo $(((t1 - t0) / 1000000))
}
# Milliseconds of processor time (user and system, children included) that
# the command takes: what a loaded machine does not change much.
cpu_millis() {
  local TIMEFORMAT='%3U %3S' t
  t=$({ time "$@" >/dev/null 2>&1; } 2>&1)
  awk -v t="$t" 'BEGIN {split(t, a, " "); printf "%d\n", (a[1] + a[2]) * 1000}'
}
median() { sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2fx", a / b}'; }
# The median of each list, named by the variable holding it, and the
# median with the least and the most.
med() { local -n list=$1; printf '%s\n' "${list[@]}" | median; }
spread() {
  local -n list=$1
  local sorted
  sorted=$(printf '%s\n' "${list[@]}" | sort -n)
  printf '%s (%s-%s)' "$(med "$1")" "$(head -1 <<<"$sorted")" "$(tail -1 <<<"$sorted")"
}

if command -v pigz >/dev/null && command -v python3 >/dev/null; then
  # The tall picture repeated until it has 20,000 rows.
  copies=$(((20000 + most / 160 - 1) / (most / 160)))
  for _ in $(seq "$copies"); do cat "$tallest"; done >"$work/tall.ans"
  "$render" "$work/tall.ans" -o "$work/tall.bin"
  "$render" "$work/tall.ans" -o "$work/tall.png"
  # The PNG's image data, inflated: the rows as the compressor is given them.
  python3 - "$work/tall.png" "$work/tall.raw" <<'PY'
import struct, sys, zlib
data = open(sys.argv[1], "rb").read()
at, idat = 8, b""
while at < len(data):
    n, kind = struct.unpack(">I4s", data[at:at + 8])
    if kind == b"IDAT":
        idat += data[at + 8:at + 8 + n]
    at += 12 + n
open(sys.argv[2], "wb").write(zlib.decompress(idat))
PY
  # Both on the same processors: the first 8 this may use (fewer where there
  # are fewer), and the first of them alone.
  eight=$(python3 -c 'import os; print(",".join(map(str, sorted(os.sched_getaffinity(0))[:8])))')
  one=${eight%%,*}
  sg_all=() pz_all=() sg_one=() pz_one=() sg_cpu=() pz_cpu=()
  for run in 1 2 3 4 5 6 7; do
    sg_all+=("$(millis taskset -c "$eight" "$render" "$work/tall.ans" -o "$work/t.png")")
    pz_all+=("$(millis taskset -c "$eight" sh -c "pigz -p8 -6 -z -c '$work/tall.raw' >'$work/t.zz'")")
  done
  for run in 1 2 3 4 5; do
    sg_one+=("$(millis taskset -c "$one" "$render" "$work/tall.ans" -o "$work/t.png")")
    pz_one+=("$(millis taskset -c "$one" sh -c "pigz -p1 -6 -z -c '$work/tall.raw' >'$work/t.zz'")")
    sg_cpu+=("$(cpu_millis taskset -c "$one" "$render" "$work/tall.ans" -o "$work/t.png")")
    pz_cpu+=("$(cpu_millis taskset -c "$one" sh -c "pigz -p1 -6 -z -c '$work/tall.raw' >'$work/t.zz'")")
  done
  echo "against pigz on the same raw rows ($(($(stat -c %s "$work/tall.bin") / 160)) rows," \
    "$(stat -c %s "$work/tall.raw") bytes raw; medians (least-most) of 7 and of 5," \
    "processors $eight, and $one alone):"
  printf '  %-36s %s ms vs %s ms: %s\n' \
    "8 processors, pigz -p8, wall" "$(spread sg_all)" "$(spread pz_all)" "$(ratio "$(med sg_all)" "$(med pz_all)")" \
    "one processor, pigz -p1, wall" "$(spread sg_one)" "$(spread pz_one)" "$(ratio "$(med sg_one)" "$(med pz_one)")" \
    "one processor, pigz -p1, processor time" "$(spread sg_cpu)" "$(spread pz_cpu)" "$(ratio "$(med sg_cpu)" "$(med pz_cpu)")"
else
  echo "pigz is not installed: no comparison with the compressor (apt-get install pigz)"
fi

if ! command -v ansilove >/dev/null; then
  echo "ansilove is not installed: no comparison (apt-get install ansilove)"
  exit 0
fi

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
# Every corpus file in one command, into the folder $1.
together() { "$render" -o "$1/" "${files[@]}" || true; }
# Whether this sg-render takes many files at once.
has_batch=0
mkdir -p "$work/probe"
"$render" -o "$work/probe/" "$tallest" >/dev/null 2>&1 && has_batch=1

# Runs of the two side by side, alternately, so that the machine's load
# falls on both alike; medians.
mkdir -p "$work/sg" "$work/peer" "$work/all"
sg_tall=() peer_tall=() sg_batch=() peer_batch=() sg_together=() cpu_together=() cpu_peer=()
for run in 1 2 3 4 5 6 7 8 9; do
  sg_tall+=("$(millis sg_one "$tallest" "$work/sg.png")")
  peer_tall+=("$(millis peer_one "$tallest" "$work/peer.png")")
done
for run in 1 2 3; do
  sg_batch+=("$(millis batch sg_one "$work/sg")")
  peer_batch+=("$(millis batch peer_one "$work/peer")")
  [ "$has_batch" = 0 ] || sg_together+=("$(millis together "$work/all")")
done
for run in 1 2 3; do
  cpu_peer+=("$(cpu_millis batch peer_one "$work/peer")")
  [ "$has_batch" = 0 ] || cpu_together+=("$(cpu_millis together "$work/all")")
done
st=$(med sg_tall) pt=$(med peer_tall) sb=$(med sg_batch) pb=$(med peer_batch)
sts=$(stat -c %s "$work/sg.png") pts=$(stat -c %s "$work/peer.png")
sbs=$(cat "$work"/sg/*.png | wc -c) pbs=$(cat "$work"/peer/*.png | wc -c)
echo "against ansilove -b 9 (medians; time and size of sg-render's to ansilove's):"
printf '  %-28s %6s ms vs %6s ms: %s   %9s vs %9s bytes: %s\n' \
  "$(basename "$tallest")" "$st" "$pt" "$(ratio "$st" "$pt")" "$sts" "$pts" "$(ratio "$sts" "$pts")" \
  "batch of ${#files[@]} files" "$sb" "$pb" "$(ratio "$sb" "$pb")" "$sbs" "$pbs" "$(ratio "$sbs" "$pbs")"
if [ "$has_batch" = 1 ]; then
  sa=$(med sg_together) sas=$(cat "$work"/all/*.png | wc -c)
  ca=$(med cpu_together) cp=$(med cpu_peer)
  printf '  %-28s %6s ms vs %6s ms: %s   %9s vs %9s bytes: %s\n' \
    "the same in one command" "$sa" "$pb" "$(ratio "$sa" "$pb")" "$sas" "$pbs" "$(ratio "$sas" "$pbs")"
  printf '  %-28s %6s ms vs %6s ms: %s\n' \
    "  its processor time" "$ca" "$cp" "$(ratio "$ca" "$cp")"
fi
