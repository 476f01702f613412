#!/usr/bin/python3
"""The machine's code page letters against Debian's console-data fonts.

bench/console_fonts.py [BUILD_DIR]   (default build/plain)

console-data has 8 x 16 fonts of code pages 850, 857, 865 and 866 (PSF, in
/usr/share/consolefonts). For each, prints how many of the glyphs 20h-FFh
differ from the machine's set of that code page (the build's generated
character_sets.cpp), how many of those are ASCII, and which bytes.
"""
import gzip
import pathlib
import re
import struct
import sys

CONSOLE_FONTS = pathlib.Path("/usr/share/consolefonts")
CODE_PAGES = [850, 857, 865, 866]
HEIGHT = 16


def machine_sets(build):
    text = (pathlib.Path(build) / "machine" / "character_sets.cpp").read_text()
    numbers = [int(n) for n in re.search(r"kCodePageSetNumbers\[\d+\] = \{(.*?)\}", text)[1].split(",")]
    body = text[text.index("kCodePageSets["):text.index("kAmigaSet[")]
    lines = [int(v, 16) for v in re.findall(r"0x([0-9A-F]{2}),", body)]
    size = 256 * HEIGHT
    return {n: lines[i * size:(i + 1) * size] for i, n in enumerate(numbers)}


def psf_glyphs(path):
    data = gzip.open(path).read()
    if data[:2] == b"\x36\x04":  # PSF 1: mode, height
        height, start, size = data[3], 4, data[3]
    else:  # PSF 2
        _, _, start, _, _, size, height, _ = struct.unpack("<8I", data[:32])
    if height != HEIGHT:
        sys.exit(f"{path}: glyphs {height} lines high")
    return [list(data[start + i * size:start + i * size + HEIGHT]) for i in range(256)]


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build/plain"
    sets = machine_sets(build)
    for number in CODE_PAGES:
        path = CONSOLE_FONTS / f"cp{number}-8x16.psf.gz"
        if not path.exists():
            sys.exit(f"{path} is missing: install the console-data package")
        theirs = psf_glyphs(path)
        ours = sets[number]
        differ = [c for c in range(0x20, 256) if ours[c * HEIGHT:(c + 1) * HEIGHT] != theirs[c]]
        ascii_count = sum(c < 0x80 for c in differ)
        print(f"code page {number}: {len(differ)} of 224 glyphs differ ({ascii_count} of them ASCII): "
              + " ".join(f"{c:02X}" for c in differ))


main()
