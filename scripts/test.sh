#!/usr/bin/env bash
# Builds everything (plain, and with AddressSanitizer + UBSan) and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
jobs=$(nproc)
for preset in plain sanitize; do
  echo "== $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
done
# The browser build, and the page's cases in headless Chromium against the
# plain build's sg (puppeteer-core as web/package-lock.json pins it).
echo "== web"
cmake --preset web >/dev/null
cmake --build --preset web -j "$jobs"
(cd web && npm ci --no-audit --no-fund --loglevel=error)
ctest --preset web
# The README's run command itself, in a window on a virtual X server.
echo "== run.sh"
tests/scripts/run_sh_test.sh
# The Release build installed, run from its prefix, and packaged for Debian.
echo "== install"
scripts/install_test.sh
# A minute of fuzzing the renderer, where clang has its fuzzer runtime.
fuzzer_runtime="$(clang++ --print-runtime-dir 2>/dev/null || true)/libclang_rt.fuzzer-x86_64.a"
if [ -f "$fuzzer_runtime" ]; then
  echo "== fuzz"
  bench/fuzz.sh 60
else
  echo "== fuzz: skipped, no libFuzzer runtime for clang++"
fi
# The machine's own tests once more under ThreadSanitizer: the window thread
# and the program's thread meet in the machine.
echo "== tsan"
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$jobs"
ctest --preset tsan -j "$jobs"
# The DOS build, whose tests run it in DOSBox.
echo "== dos"
cmake --preset dos >/dev/null
cmake --build --preset dos -j "$jobs"
ctest --preset dos
