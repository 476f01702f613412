#!/usr/bin/env bash
# check_man.sh PAGE PROGRAM: the man page renders without a warning, has the
# sections a reader looks for, and names every long option PROGRAM --help
# lists, so that an option added to a front end shows up missing here.
set -euo pipefail
page=$1
program=$2
fail() {
  echo "check_man: $page: $*" >&2
  exit 1
}
warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "man -l warns: $warnings"
text=$(LC_ALL=C.UTF-8 MANWIDTH=200 man -l "$page" 2>/dev/null)
for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" EXAMPLES "SEE ALSO"; do
  grep -q "^$section" <<<"$text" || fail "no $section"
done
for option in $("$program" --help | grep -oE -- '--[a-z][a-z-]+' | sort -u); do
  grep -q -- "$option" <<<"$text" || fail "does not describe $option"
done
