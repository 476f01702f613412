#!/usr/bin/env bash
# The page's processor time scrolling against the window's, side by side in
# one run: the window (sg at scale 1 under Xvfb, bench/window_cpu.sh) and the
# page at 1280 x 800, scale 1 (every Chromium process, bench/web_bench.js
# --cpu-only), each with Down held for 10 s through the same tall picture,
# in turn ROUNDS times; with SG_PAGE_BEFORE=WEB_BUILD_DIR (a web build of an
# earlier commit) that page too, in the same turns. Prints each run, then
# the medians and the page's against the window's.
#   bench/page_cost.sh [PLAIN_BUILD_DIR] [WEB_BUILD_DIR] [ROUNDS]   # ROUNDS: 3
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
plain="${1:-$here/build/plain}"
web="${2:-$here/build/web}"
rounds="${3:-3}"
art="$here/../shared/corpus/zv-tutorial.ans"
[ -f "$art" ] || { echo "page_cost: $art is missing (the corpus)" >&2; exit 1; }

declare -A runs=()
add() { runs[$1]="${runs[$1]:-} $2"; }
for round in $(seq "$rounds"); do
  line=$("$here/bench/window_cpu.sh" "$plain" "$art" 1 | grep '^sg, scale 1' | head -n 1)
  echo "round $round window: $line"
  add window "$(sed -E 's/.*scrolling +([0-9.]+) %.*/\1/' <<<"$line")"
  add xvfb "$(sed -E 's/.*scrolling +[0-9.]+ % \(Xvfb +([0-9.]+) %\).*/\1/' <<<"$line")"
  for which in ${SG_PAGE_BEFORE:+before} after; do
    dir=$web
    [ "$which" = before ] && dir=$SG_PAGE_BEFORE
    line=$(node "$here/bench/web_bench.js" --cpu-only "$dir" "" "$art")
    echo "round $round page $which: $line"
    add "$which" "$(sed -E 's/.*scrolling with Down held ([0-9.]+) %.*/\1/' <<<"$line")"
  done
done
median() { tr ' ' '\n' <<<"$1" | grep . | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
window=$(median "${runs[window]}")
xvfb=$(median "${runs[xvfb]}")
echo "window at scale 1, scrolling: median $window % of a core (Xvfb $xvfb %), runs:${runs[window]}"
for which in ${SG_PAGE_BEFORE:+before} after; do
  page=$(median "${runs[$which]}")
  awk -v w="$which" -v p="$page" -v s="$window" -v x="$xvfb" -v all="${runs[$which]}" 'BEGIN {
    printf "page %s, scrolling: median %.1f %% of a core (runs:%s): %.2fx the window, %.2fx the window with Xvfb\n",
      w, p, all, p / s, p / (s + x)
  }'
done
