#!/usr/bin/env bash
# Installs what Scrollglass needs to build, test and run, from Debian's packages.
set -euo pipefail

packages=(
  cmake g++ make git pkg-config clang-format
  libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-dev libpng-dev libcli11-dev libarchive-dev
  fonts-pc python3 python3-freetype python3-pil
  pngcheck
  xvfb xdotool x11-apps openbox
  hyperfine
  dosbox
  clang libclang-rt-14-dev
  desktop-file-utils libxml2-utils shared-mime-info libglib2.0-bin lintian man-db dpkg-dev file
  emscripten node-acorn nodejs chromium
)
# npm comes with some builds of nodejs, and as a package of its own with Debian's.
command -v npm >/dev/null || packages+=(npm)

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
