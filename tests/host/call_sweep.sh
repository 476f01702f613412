#!/usr/bin/env bash
# Fails every fallible DOS and EMS call of one scenario in turn: a run that
# counts the calls (sg --report-calls), then one run per call K with
# --fail-call=K. Each run must end with exit code 0, 1 or 2 inside the frame
# bound, write nothing on standard error but the front end's own warnings
# ("sg: ...", e.g. that fewer files were taken than match; no machine fault,
# no sanitizer report), say that it failed call K and that this call is the
# K-th of the counting run ("sg: failed call K: INT 21h 3Fh read"), give
# back everything of the boot (--report-state)
# and, when its code is not 0, write exactly one error line, naming what
# failed (the manager, the DOS error of the call); a code of 0 writes none.
#
# Usage: call_sweep.sh SG [STRIDE] [JOBS] [pack]
#   STRIDE 1 (the default) runs every call; a larger one runs every STRIDE-th
#   call and the first and last call of each kind (interrupt and function).
#   "pack" runs the scenario on the same files in a zip, pack.zip/*.ans.
# Prints one line per failing run and a summary; exit code 1 when any failed.
set -euo pipefail

sg=$(realpath "$1")
stride=${2:-1}
jobs=${3:-2}
pack=${4:-}
[ -x "$sg" ] || { echo "call_sweep: no $sg" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
art=$work/art
mkdir "$art"
# A tall picture (more than two pages of 100 rows), one of exactly 25 rows,
# a screen full, and an empty file.
for ((r = 0; r < 250; ++r)); do printf '\033[1;3%dmrow %d\r\n' $((r % 8)) "$r"; done >"$art/TALL.ANS"
{
  for ((r = 0; r < 24; ++r)); do printf 'line %d\r\n' "$r"; done
  printf 'line 24'
} >"$art/ROWS25.ANS"
: >"$art/EMPTY.ANS"
# The folder the runs start in and their pattern: the art folder, or a zip
# of its files beside it.
where=$art
pattern='*.ans'
if [ "$pack" = pack ]; then
  (cd "$art" && python3 -m zipfile -c "$work/pack.zip" TALL.ANS ROWS25.ANS EMPTY.ANS)
  where=$work
  pattern='pack.zip/*.ans'
fi

# Start-up; down and up on the tall picture; Right, Left, Right, Right (the
# files in the order the search finds them); brightness down; Esc.
keys='idle +down 60 -down idle +up 60 -up idle right idle left idle right idle right idle kpminus idle esc'
max_frames=20000
all_back=$'text=same\ndac=same\ncursor=same\ndisplay=same\nvector9=bios\nems_pages_held=0\nems_handles_open=0\nfiles_open=0'

(cd "$where" && "$sg" --headless --report-calls --keys="$keys" --max-frames=$max_frames "$pattern") \
  >"$work/count.out" 2>"$work/count.err" || {
  echo "call_sweep: the scenario itself failed" >&2
  cat "$work/count.err" >&2
  exit 1
}
total=$(sed -n 's/^fallible calls: //p' "$work/count.out")
grep -E '^[0-9]+ INT ' "$work/count.out" >"$work/calls" || true
if [ -z "$total" ] || [ "$total" -eq 0 ] || [ "$(wc -l <"$work/calls")" -ne "$total" ]; then
  echo "call_sweep: --report-calls gave \"${total}\" calls and $(wc -l <"$work/calls") lines" >&2
  exit 1
fi

# The calls to fail: every STRIDE-th, and the first and last of each kind.
awk -v s="$stride" '
  { kind = $3 " " $4; if (!(kind in first)) first[kind] = $1; last[kind] = $1 }
  ($1 - 1) % s == 0 { print $1 }
  END { for (k in first) { print first[k]; print last[k] } }' "$work/calls" |
  sort -n -u >"$work/chosen"

run_one() {
  local k=$1 dir=$work/run.$1
  mkdir "$dir"
  local code=0
  (cd "$where" && timeout 120 "$sg" --headless --fail-call="$k" --keys="$keys" \
    --max-frames=$max_frames --report-state="$dir/state" "$pattern") >"$dir/out" 2>"$dir/err" ||
    code=$?
  local call why=
  call=$(sed -n "${k}p" "$work/calls" | cut -d' ' -f2-)
  local errors line names
  errors=$(grep -c '^Error' "$dir/out" || true)
  line=$(grep '^Error' "$dir/out" || true)
  case $call in
    "INT 67h"*) names=EMS ;;
    *" 3Dh "*) names="DOS error 5)" ;;
    *" 3Eh "*) names="DOS error 6)" ;;
    *" 3Fh "*) names="DOS error 30)" ;;
    *" 42h "*) names="DOS error 25)" ;;
    *" 48h "* | *" 4Ah "*) names=memory ;;
    *" 4Eh "*) names="not found" ;;
    *) names="(nothing)" ;;
  esac
  if [ "$code" -gt 2 ]; then
    why="exit code $code"
  elif grep -q -v '^sg: ' "$dir/err"; then
    why="standard error: $(grep -v '^sg: ' "$dir/err" | head -c 300 | tr '\n' ' ')"
  elif ! grep -q -x -F "sg: failed call $k: $call" "$dir/err"; then
    why="no line \"sg: failed call $k: $call\": $(grep '^sg: ' "$dir/err" | head -c 300 | tr '\n' ' ')"
  elif [ "$(cat "$dir/state" 2>/dev/null)" != "$all_back" ]; then
    why="state: $(grep -v -e '=same$' -e '=bios$' -e '=0$' "$dir/state" 2>/dev/null | tr '\n' ' ')"
  elif [ "$code" -ne 0 ] && [ "$errors" -ne 1 ]; then
    why="exit code $code with $errors error lines"
  elif [ "$code" -eq 0 ] && [ "$errors" -ne 0 ]; then
    why="exit code 0 with an error line"
  elif [ "$code" -ne 0 ] && [[ $line != *"$names"* ]]; then
    why="the error line does not name the failure ($names): $line"
  fi
  if [ -n "$why" ]; then
    echo "FAIL $k ($call): $why"
  else
    echo "ok $k $code $line"
  fi
  rm -rf "$dir"
}
export -f run_one
export work where pattern sg keys max_frames all_back

xargs -P "$jobs" -I{} bash -c 'run_one {}' <"$work/chosen" >"$work/results"

runs=$(wc -l <"$work/results")
failed=$(grep -c '^FAIL' "$work/results" || true)
kinds=$(awk '{ print $3, $4 }' "$work/calls" | sort -u | wc -l)
grep '^FAIL' "$work/results" | sort -k2 -n || true
echo "call_sweep: $total fallible calls of $kinds kinds, $runs runs (stride $stride), $failed failed"
echo "call_sweep: exit codes: $(awk '$1 == "ok" { print $3 }' "$work/results" | sort | uniq -c |
  awk '{ printf "%s%s x%s", (n++ ? ", " : ""), $2, $1 }')"
echo "call_sweep: error lines:"
awk '$1 == "ok" && NF > 3 { $1 = $2 = $3 = ""; sub(/^ +/, ""); print }' "$work/results" |
  sed -E 's/page [0-9]+$/page N/' | sort | uniq -c | sed 's/^/  /'
[ "$failed" -eq 0 ]
