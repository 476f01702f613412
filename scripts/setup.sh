#!/usr/bin/env bash
# Installs what Scrollglass needs from Debian's packages: with --viewer only
# what building and running the viewer takes (scripts/run.sh), otherwise
# everything the tests take too (scripts/test.sh).
#   scripts/setup.sh [--viewer] [--list]
# --list prints the packages of the set, one a line, and installs nothing.
set -euo pipefail

# The viewer: the compiler and CMake, SDL2 for the window, libpng, libarchive
# for art packs (and its liblzma, which reads 7z and xz headers first), CLI11,
# and the VGA font and the Amiga look-alike with the FreeType binding that
# rasterizes them at build time.
viewer=(
  cmake g++ make
  libsdl2-dev libpng-dev libcli11-dev libarchive-dev liblzma-dev
  fonts-pc fonts-amiga python3 python3-freetype
)
# The tests, benchmarks, the icon, the page, the package and the DOS build.
tests=(
  git clang-format
  libgtest-dev libgmock-dev libbenchmark-dev
  python3-pil console-data
  pngcheck
  xvfb xdotool x11-apps openbox libx11-dev
  hyperfine
  dosbox
  clang libclang-rt-14-dev
  desktop-file-utils libxml2-utils shared-mime-info libglib2.0-bin lintian man-db dpkg-dev file
  emscripten node-acorn nodejs chromium
)

packages=("${viewer[@]}")
list=false
for word in "$@"; do
  case "$word" in
    --viewer) tests=() ;;
    --list) list=true ;;
    *)
      echo "setup: unknown word '$word' (scripts/setup.sh [--viewer] [--list])" >&2
      exit 64
      ;;
  esac
done
packages+=("${tests[@]}")
# npm comes with some builds of nodejs, and as a package of its own with Debian's.
[ ${#tests[@]} -eq 0 ] || command -v npm >/dev/null || packages+=(npm)
if $list; then
  printf '%s\n' "${packages[@]}"
  exit 0
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

as_root=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "setup: need root or sudo to install: ${missing[*]}" >&2; exit 1; }
  as_root=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -q
"${as_root[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
