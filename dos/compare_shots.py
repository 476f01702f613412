#!/usr/bin/python3
"""Compares DOSBox's screenshot of a text screen with the machine's.

compare_shots.py [--status-row] [--glyph-sheet] [--diff OUT.png] DOSBOX.png MACHINE.png...

Both pictures are taken back to the DAC's 6-bit steps, and a pixel is the
same where each of its components is within TOLERANCE steps of the
machine's: DOSBox widens 6-bit DAC values to 8 bits with its own rounding,
so 42 shows as 173 where the machine gives 170. Any palette compares so, the
text mode's own or one the brightness keys dimmed. The DOSBox shot must
then equal one of the machine's pictures pixel for pixel; several stand for
the phases of blinking cells. Prints the number of differing pixels (and of
the text cells they are in) against the closest one and exits 1 unless it
is zero. With --status-row, the machine's bottom text row must also be the
status row (white on blue, at whatever brightness). With --glyph-sheet, the
pictures show a sheet of glyphs (byte r * 16 + c at text row r, column 2c;
none for 0Ah, 0Dh, 1Ah, 1Bh), and the glyphs of differing cells are named.
"""
import argparse
import sys

from PIL import Image, ImageChops

# Furthest a pixel may be from the machine's, in 6-bit steps per component.
TOLERANCE = 2
COLUMNS, CELL_HEIGHT = 80, 16


def six_bits(path):
    """The picture in 6-bit steps, as a DAC holds it."""
    return Image.open(path).convert("RGB").point(lambda v: round(v * 63 / 255))


def far_pixels(dosbox, machine):
    """A picture of the pixels further apart than the tolerance: 255 there."""
    over = ImageChops.difference(dosbox, machine).point(lambda v: 255 if v > TOLERANCE else 0)
    red, green, blue = over.split()
    return ImageChops.lighter(ImageChops.lighter(red, green), blue)


def cells_of(far):
    """The text cells (column, row) that hold a far pixel."""
    width = far.size[0]
    cell_width = width // COLUMNS
    return {(i % width // cell_width, i // width // CELL_HEIGHT)
            for i, v in enumerate(far.getdata()) if v}


def sheet_glyphs(cells):
    """The bytes a glyph sheet shows in these cells."""
    codes = {row * 16 + column // 2 for column, row in cells
             if row < 16 and column % 2 == 0 and column < 32}
    return sorted(codes - {0x0A, 0x0D, 0x1A, 0x1B})


def is_status_row(machine):
    """White on blue: most pixels of the bottom text row blue alone, and some
    grey brighter than that blue."""
    width, height = machine.size
    bottom = list(machine.crop((0, height - CELL_HEIGHT, width, height)).getdata())
    blue = [b for r, g, b in bottom if r == 0 and g == 0 and b > 0]
    if len(blue) < len(bottom) // 2:
        return False
    return any(r == g == b > max(blue) for r, g, b in bottom)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--status-row", action="store_true")
    parser.add_argument("--glyph-sheet", action="store_true")
    parser.add_argument("--diff")
    parser.add_argument("dosbox")
    parser.add_argument("machine", nargs="+")
    args = parser.parse_args()

    dosbox = six_bits(args.dosbox)
    best = None
    for path in args.machine:
        machine = six_bits(path)
        if machine.size != dosbox.size:
            sys.exit(f"{args.dosbox} is {dosbox.size[0]} x {dosbox.size[1]}, {path} "
                     f"{machine.size[0]} x {machine.size[1]}")
        far = far_pixels(dosbox, machine)
        differing = far.histogram()[255]
        if best is None or differing < best[0]:
            best = (differing, path, machine, far)
    differing, path, machine, far = best
    cells = cells_of(far) if differing else set()
    named = ""
    if args.glyph_sheet and cells:
        glyphs = sheet_glyphs(cells)
        named = f", {len(glyphs)} glyphs of the sheet: " + " ".join(f"{g:02X}h" for g in glyphs)
    print(f"{differing} differing pixels" + (f" in {len(cells)} cells" if cells else "") +
          f"{named} against {path}")

    faults = differing > 0
    if args.status_row and not is_status_row(machine):
        print(f"{path}: the bottom text row is not the status row")
        faults = True
    if args.diff and differing:
        far.save(args.diff)
    return 1 if faults else 0


sys.exit(main())
