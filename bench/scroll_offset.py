#!/usr/bin/env python3
# The scan line at the top of each shot: where the shot's rows of pixels sit
# in the whole picture (sg-render's PNG of the file). Rows vote for an
# offset, so that blinking cells and the cursor do not matter.
#   bench/scroll_offset.py PICTURE.png SHOT.png...
import collections
import struct
import sys
import zlib


def unfilter(kind, row, prior, bpp):
    if kind == 0:
        return row
    out = bytearray(row)
    for x in range(len(out)):
        a = out[x - bpp] if x >= bpp else 0
        b = prior[x]
        c = prior[x - bpp] if x >= bpp else 0
        if kind == 1:
            out[x] = (out[x] + a) & 255
        elif kind == 2:
            out[x] = (out[x] + b) & 255
        elif kind == 3:
            out[x] = (out[x] + (a + b) // 2) & 255
        else:
            p = a + b - c
            pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            out[x] = (out[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
    return bytes(out)


def rows(path):
    """The rows of a palette PNG, as planes of red, green and blue."""
    data = open(path, 'rb').read()
    at, idat, width, height, depth = 8, b'', 0, 0, 8
    while at < len(data):
        length, kind = struct.unpack('>I4s', data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b'IHDR':
            width, height, depth, colour = struct.unpack('>IIBB', body[:10])
            if colour != 3:
                sys.exit(f'{path}: not a palette PNG')
        elif kind == b'PLTE':
            planes = [bytes(body[i + c] for i in range(0, len(body), 3)).ljust(256, b'\0')
                      for c in range(3)]
        elif kind == b'IDAT':
            idat += body
        at += 12 + length
    raw, stride = zlib.decompress(idat), (width * depth + 7) // 8
    out, prior = [], bytes(stride)
    per = 8 // depth
    for y in range(height):
        at = y * (stride + 1)
        packed = unfilter(raw[at], raw[at + 1:at + 1 + stride], prior, 1)
        prior = packed
        if depth != 8:
            mask = (1 << depth) - 1
            packed = bytes((packed[x // per] >> (8 - depth * (x % per + 1))) & mask
                           for x in range(width))
        out.append(b''.join(packed.translate(plane) for plane in planes))
    return out


where = collections.defaultdict(list)
for i, row in enumerate(rows(sys.argv[1])):
    where[row].append(i)
for shot in sys.argv[2:]:
    votes = collections.Counter()
    for y, row in enumerate(rows(shot)):
        if len(where[row]) < 8:  # rows seen everywhere (blank ones) say nothing
            votes.update(i - y for i in where[row])
    print(votes.most_common(1)[0][0] if votes else -1)
