#!/usr/bin/env bash
# Time to the first picture of an art pack against the same files unpacked
# in a folder: `sg --headless` until the first file is at rest on the screen
# (one shot), then Esc. Packs of the first N corpus files for each N given
# (zip, deflated, as packs come), medians of RUNS runs, the two alternating.
# Usage: bench/pack_time.sh [BUILD_DIR] [CORPUS_DIR] [RUNS] [N...]
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:-$here/build/plain}")
corpus=${2:-$here/../shared/corpus}
runs=${3:-21}
shift $(($# < 3 ? $# : 3))
sizes=("${@:-40 340}")
sg=$build/host/sg
[ -x "$sg" ] || { echo "pack_time: no $sg (build first)" >&2; exit 1; }
[ -d "$corpus" ] || { echo "pack_time: no corpus at $corpus" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mapfile -t all < <(cd "$corpus" && ls | sort)

# Milliseconds (with a tenth) of wall time that the command takes.
millis() {
  local t0 t1
  t0=$(date +%s%N)
  "$@" >/dev/null 2>&1
  t1=$(date +%s%N)
  echo "$(((t1 - t0) / 1000000)).$((((t1 - t0) / 100000) % 10))"
}
median() { sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
first() { (cd "$1" && "$sg" --headless "--keys=idle shot:$work/shot.png esc" "$2"); }

for n in ${sizes[*]}; do
  rm -rf "$work/folder" "$work/pack.zip"
  mkdir "$work/folder"
  for f in "${all[@]:0:$n}"; do cp "$corpus/$f" "$work/folder/"; done
  (cd "$work/folder" && python3 -m zipfile -c "$work/pack.zip" "${all[@]:0:$n}")
  bytes=$(du -cb "$work/folder"/* | tail -1 | cut -f1)
  : >"$work/a" && : >"$work/b"
  for ((i = 0; i < runs; ++i)); do
    millis first "$work/folder" '*.*' >>"$work/a"
    millis first "$work" pack.zip >>"$work/b"
  done
  echo "$n files, $((bytes / 1024)) KB unpacked, zip $(($(stat -c %s "$work/pack.zip") / 1024)) KB:" \
    "folder $(median <"$work/a") ms, pack $(median <"$work/b") ms"
done
