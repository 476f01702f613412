#!/usr/bin/python3
"""Compares DOSBox's screenshot of a text screen with the machine's.

compare_shots.py [--status-row] [--diff OUT.png] DOSBOX.png MACHINE.png...

Both pictures are mapped back to the 16 colours of the text mode's palette
(each pixel to the nearest of them, in the DAC's 6-bit steps): DOSBox widens
6-bit DAC values to 8 bits with its own rounding, so 42 shows as 173 where
the machine gives 170. The DOSBox shot must then equal one of the machine's
pictures pixel for pixel; several stand for the phases of blinking cells.
Prints the number of differing pixels against the closest one and exits 1
unless it is zero. With --status-row, the machine's bottom text row must
also be the status row (white on blue).
"""
import argparse
import sys

from PIL import Image

# The mode-3 colours as 6-bit DAC values, in attribute order.
COLOURS = [(0, 0, 0), (0, 0, 42), (0, 42, 0), (0, 42, 42), (42, 0, 0), (42, 0, 42), (42, 21, 0),
           (42, 42, 42), (21, 21, 21), (21, 21, 63), (21, 63, 21), (21, 63, 63), (63, 21, 21),
           (63, 21, 63), (63, 63, 21), (63, 63, 63)]
NOT_A_COLOUR = 255
# Furthest a pixel may be from its colour, in 6-bit steps per component.
TOLERANCE = 2


def colour_of(rgb):
    r, g, b = (round(v * 63 / 255) for v in rgb[:3])
    best = min(range(16), key=lambda i: sum((a - c) ** 2 for a, c in zip((r, g, b), COLOURS[i])))
    far = max(abs(a - c) for a, c in zip((r, g, b), COLOURS[best]))
    return best if far <= TOLERANCE else NOT_A_COLOUR


def indices(path):
    image = Image.open(path).convert("RGB")
    lookup = {rgb: colour_of(rgb) for _, rgb in image.getcolors(1 << 24)}
    return image.size, [lookup[p] for p in image.getdata()]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--status-row", action="store_true")
    parser.add_argument("--diff")
    parser.add_argument("dosbox")
    parser.add_argument("machine", nargs="+")
    args = parser.parse_args()

    size, dosbox = indices(args.dosbox)
    best = None
    for path in args.machine:
        machine_size, machine = indices(path)
        if machine_size != size:
            sys.exit(f"{args.dosbox} is {size[0]} x {size[1]}, {path} {machine_size[0]} x "
                     f"{machine_size[1]}")
        differing = sum(a != b or a == NOT_A_COLOUR for a, b in zip(dosbox, machine))
        if best is None or differing < best[0]:
            best = (differing, path, machine)
    differing, path, machine = best
    print(f"{differing} differing pixels against {path}")

    faults = differing > 0
    if args.status_row:
        width, height = size
        bottom = machine[(height - 16) * width:]
        if bottom.count(1) < len(bottom) // 2 or 15 not in bottom:
            print(f"{path}: the bottom text row is not the status row")
            faults = True
    if args.diff and differing:
        marks = Image.new("L", size)
        marks.putdata([255 if a != b else 0 for a, b in zip(dosbox, machine)])
        marks.save(args.diff)
    return 1 if faults else 0


sys.exit(main())
