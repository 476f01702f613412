#!/usr/bin/env bash
# Lists, one a line, the repository's C++ files (*.cpp and *.h as git lists
# them) that clang-format lays out otherwise than they are, by the
# repository's .clang-format. Exits 1 when there are any, 2 when it cannot
# check. `clang-format -i FILE` lays a file out.
set -uo pipefail
cd "$(dirname "$0")/.."
command -v clang-format >/dev/null ||
  { echo "format_check.sh: clang-format is not installed (scripts/setup.sh installs it)" >&2; exit 2; }
[ -f .clang-format ] || { echo "format_check.sh: no .clang-format at $PWD" >&2; exit 2; }
files=$(git ls-files -- '*.cpp' '*.h') || { echo "format_check.sh: git cannot list the files" >&2; exit 2; }
# Four at a time: the machine is shared.
departing=$(printf '%s\n' "$files" | xargs -r -d '\n' -P 4 -n 16 sh -c '
  for f; do
    [ -e "$f" ] || continue  # deleted, not yet committed
    clang-format --style=file:.clang-format --dry-run -Werror -- "$f" >/dev/null 2>&1 || echo "$f"
  done' sh | sort)
[ -z "$departing" ] && exit 0
printf '%s\n' "$departing"
exit 1
