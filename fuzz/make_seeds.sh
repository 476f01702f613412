#!/usr/bin/env bash
# Writes the fuzzer's seed inputs into a folder: every art file of the corpus
# (read where it lies, never copied into the repository) and hand-made edge
# files. Each input starts with two bytes: the default attribute and the EMS
# page choice (1 + byte % 3 pages).
# Usage: fuzz/make_seeds.sh OUT_DIR [CORPUS_DIR]
set -euo pipefail
out=${1:?usage: make_seeds.sh OUT_DIR [CORPUS_DIR]}
corpus=${2:-${SG_CORPUS_DIR:-/work/shared/corpus}}
mkdir -p "$out"

# seed NAME ATTR PAGES: the rest of the input from stdin.
seed() {
  { printf "\\x$2\\x$3"; cat; } >"$out/$1"
}
# repeat TEXT COUNT
repeat() {
  local i
  for ((i = 0; i < $2; i++)); do printf '%s' "$1"; done
}
# COUNT bytes of "A", to bring what follows to a piece boundary of the reads.
fill() {
  head -c "$1" /dev/zero | tr '\0' 'A'
}

if [ -d "$corpus" ]; then
  n=0
  for f in "$corpus"/*; do
    [ -f "$f" ] || continue
    seed "corpus-$n" 07 $(printf '%02x' $((n % 3))) <"$f"
    n=$((n + 1))
  done
  echo "make_seeds: $n corpus files from $corpus"
else
  echo "make_seeds: no corpus at $corpus; edge files only" >&2
fi

# ESC and its sequences meeting the end of a 32000-byte piece.
{ fill 31999; printf '\x1b[5Cx'; } | seed esc-last-of-piece 07 00
{ fill 31998; printf '\x1b[1;2Hx'; } | seed bracket-first-of-piece 07 01
{ fill 31997; printf '\x1b[12;40Hx'; } | seed digits-across-pieces 07 02
{ fill 32000; printf '\x1b[31mx'; } | seed esc-first-of-piece 07 00
{ fill 31999; printf '\x1b'; } | seed esc-last-byte 07 00
{ fill 63999; printf '\x1b[2J\x1b[1;1Hz'; } | seed esc-at-second-boundary 07 02
# Parameters: many, long, huge, empty.
{ printf '\x1b['; repeat '1;' 300; printf 'mx'; } | seed params-300 4f 00
{ printf '\x1b['; repeat '0' 300; printf '1;'; repeat 9 300; printf 'Hx'; } | seed digits-300 07 01
{ printf '\x1b[99999999999999999999Ax\x1b[4294967296;70000Hy\x1b[32768Bz'; } | seed huge-numbers 07 02
{ printf '\x1b[;;;H\x1b[;5H\x1b[m\x1b[;mx\x1b[A\x1b[0Cy'; } | seed empty-params 07 00
# The cursor far down, and back.
{ printf '\x1b[32767Bx'; } | seed down-32767 07 00
{ printf '\x1b[250Bx\x1b[300Ay\x1b[99;80Hz\x1b[s\x1b[1;1H\x1b[uw'; } | seed down-and-up 1e 01
{ repeat $'\n' 299; printf 'x'; } | seed line-feeds-299 07 02
{ repeat $'\n' 400; printf 'x\r\n'; } | seed line-feeds-400 07 00
{ printf '\x1b[300;1Hx\x1b[32767;32767Hy'; } | seed position-far 07 00
{ printf '\x1b[79Cx\x1b[80Cy\x1b[81Cz\x1b[200D\x1b[1Cw'; } | seed columns 07 00
{ repeat 'x' 8001; printf '\x1b[Bq'; } | seed page-full 07 00
# End of file byte and ESC without its bracket.
{ printf 'AB\x1aCD\x1a\x1b[1mE'; } | seed byte-26 07 00
{ printf '\x1bX\x1b\x1b[1m\x1b\x1b\x1b[31mY\x1b'; } | seed esc-alone 07 00
{ printf '\x1b[0;1;5;30;47mcolour\x1b[2;8;38;49m\x1b[7m'; } | seed colours ff 00
echo "make_seeds: wrote $(ls "$out" | wc -l) seeds to $out"
