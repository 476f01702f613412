#!/usr/bin/env python3
"""Cuts Scrollglass's icon out of the demo picture as sg-render draws it.

make_icon.py DEMO.png OUT_DIR: writes OUT_DIR/NxN/apps/scrollglass.png (the
icon theme's layout) for each size: the top of the glass tower with its stars
and hills, a square of the picture scaled down.
"""
import pathlib
import sys

from PIL import Image

# The square of the picture the icon shows: the top of the glass tower.
LEFT, TOP, SIDE = 144, 1150, 432
SIZES = (256, 128, 64, 48, 32, 16)


def main():
    demo, out = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
    picture = Image.open(demo).convert("RGB")
    if picture.width < LEFT + SIDE or picture.height < TOP + SIDE:
        sys.exit(f"make_icon: {demo} is {picture.width} x {picture.height}, too small")
    square = picture.crop((LEFT, TOP, LEFT + SIDE, TOP + SIDE))
    for size in SIZES:
        folder = out / f"{size}x{size}" / "apps"
        folder.mkdir(parents=True, exist_ok=True)
        square.resize((size, size), Image.LANCZOS).save(folder / "scrollglass.png", optimize=True)


if __name__ == "__main__":
    main()
