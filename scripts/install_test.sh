#!/usr/bin/env bash
# Scrollglass as a user or a packager gets it: the plain preset's build
# (Release, as scripts/test.sh has built and tested it; built here when it
# is not) installed into a temporary prefix and run from there, its man
# pages, desktop entry and MIME type checked, and the Debian package built,
# unpacked, run and checked by lintian (errors fail; warnings are printed).
# SG_RELEASE_BUILD names another build folder, configured already. And a
# packager's build without tests configures without GoogleTest.
set -euo pipefail
cd "$(dirname "$0")/.."
fail() {
  echo "install test: $*" >&2
  exit 1
}

if [ -n "${SG_RELEASE_BUILD:-}" ]; then
  build=$SG_RELEASE_BUILD
  cmake --build "$build" -j 4
else
  build=build/plain
  cmake --preset plain >/dev/null
  cmake --build --preset plain -j 4
fi
[ "$(sed -n 's/^CMAKE_BUILD_TYPE:STRING=//p' "$build/CMakeCache.txt")" = Release ] ||
  fail "$build is not a Release build"
tmp=$(mktemp -d)
xvfb=
trap 'kill $xvfb 2>/dev/null; rm -rf "$tmp"' EXIT
cmake -S . -B "$tmp/no-tests" -DBUILD_TESTING=OFF -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
  >"$tmp/no-tests.log" 2>&1 || fail "without tests and GoogleTest, cmake fails: $(tail -n 5 "$tmp/no-tests.log")"
rm -rf "$tmp/no-tests"
prefix="$tmp/prefix"
# The desktop entry is made for the prefix in a folder of the install's own:
# one left in the build folder by root's install (sudo) would stop a user's.
rm -f "$build/dist/viewer/scrollglass.desktop"
cmake --install "$build" --prefix "$prefix" >/dev/null
[ ! -e "$build/dist/viewer/scrollglass.desktop" ] || fail "cmake --install wrote its desktop entry in $build"

for f in bin/sg bin/sg-render share/man/man1/sg.1.gz share/man/man1/sg-render.1.gz \
  share/doc/scrollglass/README.md share/doc/scrollglass/copyright \
  share/doc/scrollglass/changelog.gz share/applications/scrollglass.desktop \
  share/icons/hicolor/256x256/apps/scrollglass.png share/icons/hicolor/48x48/apps/scrollglass.png \
  share/mime/packages/scrollglass.xml; do
  [ -e "$prefix/$f" ] || fail "cmake --install left out $f"
done
# The window is a program of its own that the viewer finds beside itself:
# without a display it is that program that says there is none.
window_found() {
  local code=0 err
  err=$(env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "$1" x.ans 2>&1 >/dev/null) || code=$?
  [ "$code" = 69 ] && grep -q "no display for a window" <<<"$err"
}
if [ -x "$build/libexec/scrollglass/sg-window" ]; then
  [ -x "$prefix/libexec/scrollglass/sg-window" ] || fail "cmake --install left out libexec/scrollglass/sg-window"
  window_found "$prefix/bin/sg" || fail "the installed sg does not find its window"
fi
file -b "$prefix/share/icons/hicolor/256x256/apps/scrollglass.png" | grep -q "PNG image data, 256 x 256" ||
  fail "the icon is no 256 x 256 PNG"

# The installed viewer, headless, on the demo art in a folder with a blank in
# its name, named with its directory from elsewhere (as a file manager does),
# shows what it shows when started in the folder with the bare name.
art="$tmp/my art"
mkdir "$art" "$tmp/elsewhere"
cp demo/sgdemo.ans "$art/sgdemo.ans"
cp demo/sgdemo.ans "$art/the demo.ANS"
(cd "$art" && "$prefix/bin/sg" --headless --keys='idle shot:../near.png esc' sgdemo.ans >/dev/null) ||
  fail "the installed sg failed on the demo art"
for name in sgdemo.ans "the demo.ANS"; do
  rm -f "$tmp/far.png"
  (cd "$tmp/elsewhere" && "$prefix/bin/sg" --headless --keys='idle shot:../far.png esc' -- \
    "$art/$name" >/dev/null) || fail "the installed sg failed on \"$art/$name\""
  cmp -s "$tmp/near.png" "$tmp/far.png" || fail "sg \"$art/$name\" did not show the picture"
done
"$prefix/bin/sg-render" "$art/sgdemo.ans" -o "$tmp/demo.png" || fail "the installed sg-render failed"
file -b "$tmp/demo.png" | grep -q "PNG image data, 720 x" || fail "sg-render wrote no 720-pixel PNG"

# Man pages: render without a warning, and name every option --help lists.
check_man() { dist/check_man.sh "$@" || fail "the man page $1 is not complete"; }
check_man "$prefix/share/man/man1/sg.1.gz" "$prefix/bin/sg"
check_man "$prefix/share/man/man1/sg-render.1.gz" "$prefix/bin/sg-render"
# Whole outputs are taken before grep -q looks at them: grep stops at its first
# match, and under pipefail the writer's SIGPIPE would fail the check by chance.
grep -q "^KEYS" <<<"$(man -l "$prefix/share/man/man1/sg.1.gz" 2>/dev/null)" || fail "sg.1 has no KEYS"

# The desktop entry, which runs the installed sg by its path (Debian's
# /usr/bin/sg is login's), and the MIME type.
desktop-file-validate "$prefix/share/applications/scrollglass.desktop"
grep -qxF "Exec=\"$prefix/bin/sg\" --as-made -- %f" "$prefix/share/applications/scrollglass.desktop" ||
  fail "the desktop entry does not run $prefix/bin/sg --as-made -- FILE"
xmllint --noout "$prefix/share/mime/packages/scrollglass.xml"
for ext in ans asc ice; do
  grep -q "text/x-ansi:\*\.$ext" "$prefix/share/mime/globs2" || fail "the install made no MIME glob for .$ext"
done
# As a file manager sees them (GIO) after an install into a user's own
# prefix, ~/.local, whose caches the install updates itself: ANSI art
# whatever the case of its extension, while a PGP .asc stays PGP; and
# Scrollglass the application for the type, started from a PATH where
# /usr/bin (with Debian's sg) comes first.
home="$tmp/home"
mkdir "$home"
HOME="$home" cmake --install "$build" --prefix "$home/.local" >/dev/null
gio_env=(env -i HOME="$home" PATH="/usr/bin:/bin:$home/.local/bin" XDG_DATA_DIRS=/usr/share)
mkdir "$tmp/typed"
cp demo/sgdemo.ans "$tmp/typed/A.ANS"
cp demo/sgdemo.ans "$tmp/typed/b.asc"
cp demo/sgdemo.ans "$tmp/typed/c.Ice"
printf -- '-----BEGIN PGP SIGNATURE-----\n\nabc\n-----END PGP SIGNATURE-----\n' >"$tmp/typed/sig.asc"
for f in A.ANS b.asc c.Ice sig.asc; do
  want=text/x-ansi
  [ "$f" != sig.asc ] || want=application/pgp-signature
  got=$("${gio_env[@]}" gio info -a standard::content-type "$tmp/typed/$f" | awk '/content-type/ {print $2}')
  [ "$got" = "$want" ] || fail "$f is $got, not $want"
done
grep -q "Default application.*scrollglass.desktop" <<<"$("${gio_env[@]}" gio mime text/x-ansi)" ||
  fail "Scrollglass is not the application for text/x-ansi"
# Art packs: Scrollglass is one of the applications offered for a zip.
grep -q "scrollglass.desktop" <<<"$("${gio_env[@]}" gio mime application/zip)" ||
  fail "Scrollglass is not offered for application/zip"
# gio open of a file in a window: the installed viewer shows it.
source scripts/xvfb.sh
if command -v Xvfb >/dev/null && command -v xdotool >/dev/null && start_xvfb "$tmp" 1024x768; then
  "${gio_env[@]}" DISPLAY="$DISPLAY" gio open "$tmp/typed/A.ANS" >"$tmp/gio.out" 2>&1 ||
    fail "gio open failed: $(tail -n 2 "$tmp/gio.out")"
  window=
  for _ in $(seq 200); do
    window=$(xdotool search --onlyvisible --name "A\\.ANS.* - Scrollglass$" 2>/dev/null | head -n 1) || true
    [ -n "$window" ] && break
    sleep 0.1
  done
  [ -n "$window" ] || fail "gio open showed no window of A.ANS"
  pid=$(xdotool getwindowpid "$window")
  shown_by=$(readlink "/proc/$pid/exe")
  kill "$pid"
  [ "$shown_by" = "$home/.local/libexec/scrollglass/sg-window" ] ||
    fail "gio open started $shown_by, not the installed viewer"
  timeout 10 tail --pid="$pid" -f /dev/null || fail "the viewer did not end on SIGTERM"
else
  echo "install test: no Xvfb and xdotool, so gio open was not tried"
fi

# The Debian package: named scrollglass_VERSION_ARCH.deb, with library
# dependencies, unpacked and run, and lintian without errors.
version=$("$prefix/bin/sg" --version | awk 'NR == 1 {print $2}')
deb="$build/scrollglass_${version}_$(dpkg --print-architecture).deb"
rm -f "$deb"
(cd "$build" && cpack -G DEB >/dev/null)
[ -f "$deb" ] || fail "cpack made no $deb"
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libstdc++6 libpng16-16; do
  grep -q "$lib" <<<"$depends" || fail "the package does not depend on $lib: $depends"
done
dpkg-deb -x "$deb" "$tmp/deb"
[ ! -e "$tmp/deb/usr/bin/sg" ] || fail "the package holds /usr/bin/sg, which is Debian's login's"
grep -qx 'Exec=scrollglass --as-made -- %f' "$tmp/deb/usr/share/applications/scrollglass.desktop" ||
  fail "the package's desktop entry does not run scrollglass --as-made -- FILE"
(cd "$tmp/elsewhere" && "$tmp/deb/usr/bin/scrollglass" --headless --keys='idle shot:../far.png esc' \
  "$art/sgdemo.ans" >/dev/null) || fail "the packaged viewer failed"
cmp -s "$tmp/near.png" "$tmp/far.png" || fail "the packaged viewer did not show the picture"
if [ -x "$build/libexec/scrollglass/sg-window" ]; then
  window_found "$tmp/deb/usr/bin/scrollglass" || fail "the packaged viewer does not find its window"
fi
check_man "$tmp/deb/usr/share/man/man1/scrollglass.1.gz" "$tmp/deb/usr/bin/scrollglass"
# Its page calls it as it calls itself ("scrollglass: failed call 12"), never sg.
page=$(MANWIDTH=200 man -l "$tmp/deb/usr/share/man/man1/scrollglass.1.gz" 2>/dev/null)
grep -q "scrollglass: failed call 12" <<<"$page" || fail "scrollglass.1 does not say scrollglass: failed call"
! grep -qE "(^|[^[:alnum:]/-])sg[ :]" <<<"$page" || fail "scrollglass.1 names sg: $(grep -E "(^|[^[:alnum:]/-])sg[ :]" <<<"$page" | head -n 1)"
lintian --fail-on error "$deb" 2>&1 | grep -v "^running with root" || true
lintian --fail-on error "$deb" >/dev/null 2>&1 || fail "lintian finds errors in $deb"
echo "install test: passed ($deb)"
