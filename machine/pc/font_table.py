#!/usr/bin/python3
"""Writes the adapter's 8 x 16 character sets as C++ tables.

font_table.py rom VGA.ttf CP437.cpp OUT.cpp
font_table.py sets VGA.ttf AMIGA.ttf CP437.cpp OUT.cpp

rom: the IBM VGA's ROM font (kCharacterSet), in code page 437 order. The
glyphs come from an outline font whose outlines follow the pixels of a
bitmap font (Debian's fonts-pc: Px_IBM_VGA8.ttf), rasterized at 16 pixels
by FreeType in monochrome. Each byte takes the code point of its letter in
the machine's own table in cp437.cpp, so that the screen and the console's
UTF-8 never disagree, except for the bytes of ROM_SHAPES: there the font
draws Unicode's letter in another design, and keeps the ROM's own glyph at
another code point.

sets: the character sets a font loader can put in the adapter's place. Each
code page of CODE_PAGES in the same font's style: a byte whose letter is code
page 437's keeps the ROM's glyph (so do bytes the code page leaves without a
letter), the others take the glyph of their letter, by the byte-to-Unicode
table of Python's codec. And the Latin-1 letters of an Amiga look-alike
(Debian's fonts-amiga: Amiga-Regular.ttf), whose 8 rows of tall pixels come
out at 16 pixels as 16 scan lines, each row twice; bytes it has no letter
for are blank.

Every glyph is checked: 8 dots wide, nothing outside the cell; a VGA glyph
with no grey pixel when FreeType renders it with anti-aliasing too (an
outline off the pixel grid would show as grey there), an Amiga glyph with
its scan lines in equal pairs. The build stops on any fault.
"""
import codecs
import pathlib
import re
import sys

import freetype

WIDTH, HEIGHT, GLYPHS = 8, 16, 256

# Bytes whose Unicode letter Px_IBM_VGA8.ttf draws as a typographic Greek
# letter, and the code point where it keeps the ROM's own shape.
ROM_SHAPES = {
    0xE0: 0x0251,  # alpha: LATIN SMALL LETTER ALPHA
    0xE2: 0x1D26,  # Gamma: GREEK LETTER SMALL CAPITAL GAMMA
    0xE3: 0x1D28,  # pi: GREEK LETTER SMALL CAPITAL PI
    0xE4: 0x2211,  # Sigma: N-ARY SUMMATION
    0xE5: 0x01A1,  # sigma: LATIN SMALL LETTER O WITH HORN
    0xE7: 0x1D1B,  # tau: LATIN LETTER SMALL CAPITAL T
    0xE8: 0x0278,  # Phi: LATIN SMALL LETTER PHI
    0xE9: 0x03F4,  # Theta: GREEK CAPITAL THETA SYMBOL
    0xEA: 0x2126,  # Omega: OHM SIGN
    0xED: 0x2205,  # phi: EMPTY SET
    0xEE: 0x2208,  # epsilon: ELEMENT OF
}

# The DOS code pages drawn in the VGA's style: their number, Python's codec
# and the bytes where the code page departs from it. 872 is 855 with the euro
# sign at CFh. The Arabic 720 and 864 are not here (the font has no Arabic
# letters), nor those without a codec (Kamenicky, Mazovia, MIK).
CODE_PAGES = [
    (737, "cp737", {}), (775, "cp775", {}), (819, "latin_1", {}), (850, "cp850", {}),
    (852, "cp852", {}), (855, "cp855", {}), (857, "cp857", {}), (858, "cp858", {}),
    (860, "cp860", {}), (861, "cp861", {}), (862, "cp862", {}), (863, "cp863", {}),
    (865, "cp865", {}), (866, "cp866", {}), (869, "cp869", {}), (872, "cp855", {0xCF: 0x20AC}),
]

MONO = freetype.FT_LOAD_RENDER | freetype.FT_LOAD_TARGET_MONO | freetype.FT_LOAD_NO_HINTING
GREY = freetype.FT_LOAD_RENDER | freetype.FT_LOAD_NO_HINTING


def fail(why):
    sys.exit(f"font_table.py: {why}")


def cp437_points(cp437_cpp):
    text = pathlib.Path(cp437_cpp).read_text()
    table = re.search(r"kCp437\[256\]\s*=\s*\{(.*?)\};", text, re.S)
    if not table:
        fail(f"no table kCp437[256] in {cp437_cpp}")
    points = [int(p, 16) for p in re.findall(r"0x([0-9A-Fa-f]+)", re.sub(r"//.*", "", table[1]))]
    if len(points) != GLYPHS:
        fail(f"{cp437_cpp}: {len(points)} code points, expected {GLYPHS}")
    return points


class Face:
    """An outline font at 16 pixels, whose glyphs are cells of 16 lines."""

    def __init__(self, path):
        self.path = path
        self.face = freetype.Face(path)
        self.face.set_pixel_sizes(0, HEIGHT)
        size = self.face.size
        if (size.ascender - size.descender) // 64 != HEIGHT or size.max_advance // 64 != WIDTH:
            fail(f"{path} at {HEIGHT} pixels is not {WIDTH} x {HEIGHT} cells")
        self.ascent = size.ascender // 64

    def has(self, point):
        return self.face.get_char_index(point) != 0

    def cell(self, point, flags):
        """The glyph of point as 16 rows of 8 values, placed in the cell by
        its offsets from the baseline; None when any of it falls outside."""
        self.face.load_char(point, flags)
        glyph = self.face.glyph
        bitmap = glyph.bitmap
        top, left = self.ascent - glyph.bitmap_top, glyph.bitmap_left
        rows = [[0] * WIDTH for _ in range(HEIGHT)]
        for y in range(bitmap.rows):
            for x in range(bitmap.width):
                if bitmap.pixel_mode == freetype.FT_PIXEL_MODE_MONO:
                    on = bitmap.buffer[y * bitmap.pitch + x // 8] & (0x80 >> (x % 8))
                    value = 255 if on else 0
                else:
                    value = bitmap.buffer[y * bitmap.pitch + x]
                if not value:
                    continue
                if not (0 <= top + y < HEIGHT and 0 <= left + x < WIDTH):
                    return None
                rows[top + y][left + x] = value
        return rows

    def glyph(self, point, faults, where, pixel_exact=True):
        """16 bytes of dots, bit 7 the leftmost; a fault noted when the glyph
        cannot be one."""
        name = f"{where}: U+{point:04X}"
        if not self.has(point):
            faults.append(f"{name} is not in {pathlib.Path(self.path).name}")
            return [0] * HEIGHT
        dots = self.cell(point, MONO)
        if dots is None:
            faults.append(f"{name} reaches outside the {WIDTH} x {HEIGHT} cell")
            return [0] * HEIGHT
        if self.face.glyph.advance.x // 64 != WIDTH:
            faults.append(f"{name} is {self.face.glyph.advance.x / 64} dots wide")
        lines = [sum(0x80 >> x for x in range(WIDTH) if row[x]) for row in dots]
        if pixel_exact:
            shades = self.cell(point, GREY)
            if shades is None or any(v not in (0, 255) for row in shades for v in row):
                faults.append(f"{name} has grey pixels: its outline is off the grid")
            elif shades != dots:
                faults.append(f"{name} differs between monochrome and grey")
        elif any(lines[y] != lines[y + 1] for y in range(0, HEIGHT, 2)):
            faults.append(f"{name} is not rows of two scan lines each")
        return lines


def rom_set(vga, cp437, faults):
    return [vga.glyph(ROM_SHAPES.get(code, point), faults, f"{code:02X}h")
            for code, point in enumerate(cp437)]


def letter(codec, code):
    """The code point of byte code in the codec; None for a control or a
    byte without a letter."""
    try:
        text = bytes([code]).decode(codec)
    except UnicodeDecodeError:
        return None
    point = ord(text)
    return None if len(text) != 1 or point < 0x20 or 0x7F <= point < 0xA0 else point


def code_page_set(vga, rom, cp437, number, codec, departures, faults):
    try:
        codecs.lookup(codec)
    except LookupError:
        fail(f"code page {number}: Python has no codec {codec}")
    lines = []
    for code in range(GLYPHS):
        point = departures.get(code, letter(codec, code))
        if point is None or point == cp437[code]:
            lines.append(rom[code])
        else:
            lines.append(vga.glyph(point, faults, f"code page {number}, {code:02X}h"))
    return lines


def amiga_set(amiga, faults):
    lines = []
    for code in range(GLYPHS):
        if 0x20 <= code < 0x7F or code >= 0xA0:
            lines.append(amiga.glyph(code, faults, f"Amiga {code:02X}h", pixel_exact=False))
        else:
            lines.append([0] * HEIGHT)
    return lines


def table(lines):
    return "\n".join("    " + " ".join(f"0x{b:02X}," for b in glyph) + f"  // {code:02X}h"
                     for code, glyph in enumerate(lines))


def write(out, sources, body):
    text = (f"// Generated by machine/pc/font_table.py from {', '.join(sources)}; "
            "not part of the sources.\n"
            "#include <stdint.h>\n\n"
            "namespace sg {\n" + body + "}  // namespace sg\n")
    tmp = pathlib.Path(out + ".tmp")
    tmp.write_text(text)
    tmp.replace(out)


def main():
    args = sys.argv[1:]
    if len(args) == 4 and args[0] == "rom":
        vga_path, cp437_cpp, out = args[1:]
        amiga_path = None
    elif len(args) == 5 and args[0] == "sets":
        vga_path, amiga_path, cp437_cpp, out = args[1:]
    else:
        fail("usage: font_table.py rom VGA.ttf CP437.cpp OUT.cpp\n"
             "       font_table.py sets VGA.ttf AMIGA.ttf CP437.cpp OUT.cpp")
    vga = Face(vga_path)
    cp437 = cp437_points(cp437_cpp)
    faults = []
    rom = rom_set(vga, cp437, faults)
    if amiga_path is None:
        if faults:
            fail(f"{vga_path} cannot be the character set:\n  " + "\n  ".join(faults))
        write(out, [pathlib.Path(vga_path).name],
              f"extern const uint8_t kCharacterSet[{GLYPHS * HEIGHT}] = {{\n{table(rom)}\n}};\n")
        return

    amiga = Face(amiga_path)
    sets = [code_page_set(vga, rom, cp437, number, codec, departures, faults)
            for number, codec, departures in CODE_PAGES]
    amiga_lines = amiga_set(amiga, faults)
    if faults:
        fail("the character sets cannot be made:\n  " + "\n  ".join(faults))
    count = len(CODE_PAGES)
    numbers = ", ".join(str(number) for number, _, _ in CODE_PAGES)
    body = (f"extern const int kCodePageSetCount = {count};\n"
            f"extern const uint16_t kCodePageSetNumbers[{count}] = {{{numbers}}};\n"
            f"extern const uint8_t kCodePageSets[{count}][{GLYPHS * HEIGHT}] = {{\n" +
            "".join(f"  {{  // code page {number}\n{table(lines)}\n  }},\n"
                    for (number, _, _), lines in zip(CODE_PAGES, sets)) +
            "};\n"
            f"extern const uint8_t kAmigaSet[{GLYPHS * HEIGHT}] = {{\n{table(amiga_lines)}\n}};\n")
    write(out, [pathlib.Path(vga_path).name, pathlib.Path(amiga_path).name], body)


main()
