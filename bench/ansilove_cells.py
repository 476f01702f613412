#!/usr/bin/python3
"""Files of the corpus whose cells agree between sg-render and ansilove.

For each .ANS/.ASC file: ansilove -S -c 80 (CP437, 80 columns, the file's own
SAUCE flags) and sg-render (with the arguments given after --, e.g.
--as-made), both to PNG. A cell is 1/80 of the width by 16 rows; it agrees
when both pictures hold the same set of colours in it, which glyph shapes of
two fonts and 8 or 9 dots do not change. A file agrees when every cell of
ansilove's rows agrees with the same cell of sg-render's; the rows below them
(the status row, a SAUCE record without a ^Z before it, which DOS reads as
text) are not compared.

bench/ansilove_cells.py SG_RENDER CORPUS [-- SG_RENDER_ARGS...]
Needs only Python's standard library and Debian's ansilove.
"""
import os
import struct
import subprocess
import sys
import tempfile
import zlib


def read_png(path):
    """Width, height and rows of (r, g, b) of an 8-bit or lower PNG without interlace."""
    data = open(path, 'rb').read()
    pos, idat, palette = 8, b'', None
    while pos < len(data):
        length, kind = struct.unpack('>I4s', data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b'IHDR':
            width, height, depth, colour, _, _, interlace = struct.unpack('>IIBBBBB', body)
        elif kind == b'PLTE':
            palette = [tuple(body[i:i + 3]) for i in range(0, len(body), 3)]
        elif kind == b'IDAT':
            idat += body
        pos += 12 + length
    assert interlace == 0 and depth <= 8
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[colour]
    bpp = max(1, channels * depth // 8)
    stride = (width * channels * depth + 7) // 8
    raw = zlib.decompress(idat)
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = previous[i]
            c = previous[i - bpp] if i >= bpp else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        previous = line
        if colour == 3:
            per = 8 // depth
            values = [(line[x // per] >> (8 - depth * (x % per + 1))) & ((1 << depth) - 1)
                      for x in range(width)]
            rows.append([palette[v] for v in values])
        elif colour == 2:
            rows.append([tuple(line[x * 3:x * 3 + 3]) for x in range(width)])
        elif colour == 6:
            rows.append([tuple(line[x * 4:x * 4 + 3]) for x in range(width)])
        else:
            rows.append([(v, v, v) for v in line[:width]])
    return width, height, rows


def cells(path):
    """The set of colours of each cell, row by row."""
    width, height, rows = read_png(path)
    cell = width // 80
    out = []
    for top in range(0, height - height % 16, 16):
        out.append([frozenset(p for r in rows[top:top + 16] for p in r[x * cell:(x + 1) * cell])
                    for x in range(80)])
    return out


def main():
    sg_render, corpus = sys.argv[1], sys.argv[2]
    extra = sys.argv[sys.argv.index('--') + 1:] if '--' in sys.argv else []
    files = sorted(f for f in os.listdir(corpus)
                   if os.path.splitext(f)[1].lower() in ('.ans', '.asc'))
    agree, differ = 0, []
    with tempfile.TemporaryDirectory() as tmp:
        subprocess.run([sg_render, *extra, '-o', tmp + '/sg/'] +
                       [os.path.join(corpus, f) for f in files],
                       stderr=subprocess.DEVNULL, check=False)
        for f in files:
            theirs = os.path.join(tmp, 'a.png')
            subprocess.run(['ansilove', '-q', '-S', '-c', '80', '-o', theirs,
                            os.path.join(corpus, f)], stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, check=False)
            try:
                a, s = cells(theirs), cells(os.path.join(tmp, 'sg', f + '.png'))
            except (OSError, AssertionError, zlib.error):
                differ.append(f + ' (no picture)')
                continue
            same = len(s) >= len(a) and all(x == y for x, y in zip(a, s))
            if same:
                agree += 1
            else:
                differ.append(f)
    print(f'{agree} of {len(files)} files agree ({" ".join(extra) or "no options"})')
    for f in differ:
        print('  differs:', f)


if __name__ == '__main__':
    main()
