#!/usr/bin/env bash
# Builds everything and runs every test, stage by stage: the C++ files'
# layout, plain and sanitize, the page (web), run.sh, the install, fuzzing,
# ThreadSanitizer and DOS. A stage runs even when one before it failed; the
# run ends with one line for each stage (passed, failed, or skipped and why) and a verdict, and fails
# when a stage did. Each stage's tests are counted from ctest's JUnit file in
# build/test-logs/, skipped tests with their reasons.
set -uo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh || { echo "test.sh: FAILED, the packages could not be installed"; exit 1; }
jobs=$(nproc)
logs="$PWD/build/test-logs"
mkdir -p "$logs"
summary=()
stages=0
failures=0

passed() { summary+=("$1: passed${2:+, $2}"); stages=$((stages + 1)); }
failed() { summary+=("$1: FAILED, $2"); stages=$((stages + 1)); failures=$((failures + 1)); }
skipped() { summary+=("$1: skipped, $2"); stages=$((stages + 1)); echo "== $1: skipped, $2"; }

# ctest_of NAME PRESET [ARGUMENTS]: the preset's tests; the stage's line with
# their counts.
ctest_of() {
  local name=$1 preset=$2 junit="$logs/$1.xml" code=0 counts
  shift 2
  rm -f "$junit"
  ctest --preset "$preset" --output-junit "$junit" "$@" || code=$?
  counts=$(python3 scripts/ctest_summary.py "$junit" 2>/dev/null) || counts="no test report"
  if [ "$code" -eq 0 ]; then passed "$name" "$counts"; else failed "$name" "$counts"; fi
}

# built NAME PRESET: configures and builds the preset; false (the stage
# failed) when either fails.
built() {
  echo "== $1"
  cmake --preset "$2" >/dev/null || { failed "$1" "cmake --preset $2 failed"; return 1; }
  cmake --build --preset "$2" -j "$jobs" || { failed "$1" "the build failed"; return 1; }
}

# script NAME COMMAND...: a stage that is one command.
script() {
  local name=$1 code=0
  shift
  echo "== $name"
  "$@" || code=$?
  if [ "$code" -eq 0 ]; then passed "$name"; else failed "$name" "$* exited with $code"; fi
}

# Every C++ file of the repository as clang-format lays it out by the
# repository's .clang-format; the files that depart are listed.
echo "== format"
format_code=0
departing=$(scripts/format_check.sh) || format_code=$?
if [ "$format_code" -eq 0 ]; then
  passed format "$(git ls-files -- '*.cpp' '*.h' | wc -l) C++ files"
elif [ "$format_code" -eq 1 ]; then
  printf '%s\n' "$departing"
  failed format "$(printf '%s\n' "$departing" | wc -l) C++ files depart from .clang-format (clang-format -i FILE): $(printf '%s\n' "$departing" | paste -sd ' ')"
else
  failed format "scripts/format_check.sh could not check (exit $format_code)"
fi

for preset in plain sanitize; do
  built "$preset" "$preset" && ctest_of "$preset" "$preset" -j "$jobs"
done
# The browser build, and the page's cases in headless Chromium against the
# plain build's sg (puppeteer-core as web/package-lock.json pins it), a
# browser for each case, one case for every two processors.
if built web web; then
  if (cd web && npm ci --no-audit --no-fund --loglevel=error); then
    ctest_of web web -j "$jobs"
  else
    failed web "npm ci in web/ failed"
  fi
fi
# The README's run command itself, in a window on a virtual X server.
script run.sh tests/scripts/run_sh_test.sh
# The plain build installed, run from its prefix, and packaged for Debian.
script install scripts/install_test.sh
# A minute of fuzzing the renderer and, beside it, the machine's services, where
# clang has its fuzzer runtime.
fuzzer_runtime="$(clang++ --print-runtime-dir 2>/dev/null || true)/libclang_rt.fuzzer-x86_64.a"
if [ -f "$fuzzer_runtime" ]; then
  script fuzz bench/fuzz.sh 60
else
  skipped fuzz "no libFuzzer runtime for clang++"
fi
# The machine's own tests once more under ThreadSanitizer: the window thread
# and the program's thread meet in the machine.
built tsan tsan && ctest_of tsan tsan -j "$jobs"
# The DOS build, whose tests run it in DOSBox.
built dos dos && ctest_of dos dos

echo "== summary"
printf '%s\n' "${summary[@]}"
if [ "$failures" -eq 0 ]; then
  echo "test.sh: PASSED, all $stages stages passed or were skipped"
else
  echo "test.sh: FAILED, $failures of $stages stages failed"
  exit 1
fi
