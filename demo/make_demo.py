#!/usr/bin/env python3
"""Draws Scrollglass's own demo picture, demo/sgdemo.ans.

The picture is ours, made for this project: a title in block letters, the
sixteen colours on the eight backgrounds, the shading and block characters,
the box characters, and a long descent past a glass tower with a row ruler, so
that scrolling has somewhere to go. Rows are 80 cells without line ends (the
viewer wraps at column 80), in code page 437.
"""
import math
import pathlib
import random

W = 80
ROWS = []  # each row: list of (char byte, attribute)

# PC colour order in attributes; ANSI colour numbers of each.
ANSI_OF_PC = [0, 4, 2, 6, 1, 5, 3, 7]


def blank(attr=0x07):
    return [(0x20, attr) for _ in range(W)]


def put(row, x, text, attr):
    for i, ch in enumerate(text):
        if 0 <= x + i < W:
            row[x + i] = (ch if isinstance(ch, int) else ord(ch), attr)


def centred(row, text, attr):
    put(row, (W - len(text)) // 2, text, attr)


# Block letters, 5 rows high.
FONT = {
    "S": ["#####", "#    ", "#####", "    #", "#####"],
    "C": ["#####", "#    ", "#    ", "#    ", "#####"],
    "R": ["#### ", "#   #", "#### ", "#  # ", "#   #"],
    "O": ["#####", "#   #", "#   #", "#   #", "#####"],
    "L": ["#    ", "#    ", "#    ", "#    ", "#####"],
    "G": ["#####", "#    ", "# ###", "#   #", "#####"],
    "A": [" ### ", "#   #", "#####", "#   #", "#   #"],
    " ": ["     "] * 5,
}

FULL, UPPER, LOWER = 0xDB, 0xDF, 0xDC
SHADES = [0xB0, 0xB1, 0xB2, 0xDB]


def title():
    word = "SCROLLGLASS"
    width = len(word) * 6 - 1
    x0 = (W - width) // 2
    colours = [0x09, 0x0B, 0x0F, 0x0B, 0x09, 0x01]
    for r in range(5):
        row = blank()
        for i, letter in enumerate(word):
            for c, bit in enumerate(FONT[letter][r]):
                if bit == "#":
                    put(row, x0 + i * 6 + c, [FULL], colours[r])
        ROWS.append(row)
    # A reflection in half blocks below the title, dimmer.
    for r in (4, 3):
        row = blank()
        for i, letter in enumerate(word):
            for c, bit in enumerate(FONT[letter][r]):
                if bit == "#":
                    put(row, x0 + i * 6 + c, [UPPER if r == 4 else 0xB0], 0x01)
        ROWS.append(row)


def box(lines, attr, double=True, width=None):
    tl, tr, bl, br, h, v = (0xC9, 0xBB, 0xC8, 0xBC, 0xCD, 0xBA) if double else (
        0xDA, 0xBF, 0xC0, 0xD9, 0xC4, 0xB3)
    inner = width or max(len(s) for s in lines) + 4
    x = (W - inner - 2) // 2
    row = blank()
    put(row, x, [tl] + [h] * inner + [tr], attr)
    ROWS.append(row)
    for s in lines:
        row = blank()
        put(row, x, [v] + [0x20] * inner + [v], attr)
        put(row, x + 3, s, attr)
        ROWS.append(row)
    row = blank()
    put(row, x, [bl] + [h] * inner + [br], attr)
    ROWS.append(row)


def colour_table():
    row = blank()
    centred(row, "the sixteen colours on the eight backgrounds", 0x0E)
    ROWS.append(row)
    ROWS.append(blank())
    for bg in range(8):
        row = blank()
        for fg in range(16):
            attr = (bg << 4) | fg
            put(row, 4 + fg * 4 + (fg // 8) * 8, "%02X " % attr if fg != bg else "   ", attr)
        ROWS.append(row)
    ROWS.append(blank())


def shading():
    row = blank()
    centred(row, "shades and blocks", 0x0E)
    ROWS.append(row)
    ROWS.append(blank())
    for fg in range(1, 16):
        row = blank()
        x = 4
        for s in SHADES:
            put(row, x, [s] * 8, fg)
            x += 8
        for s in reversed(SHADES):
            put(row, x, [s] * 8, (fg << 4 & 0x70) | 0x00 if fg < 8 else fg)
            x += 8
        put(row, x + 2, "%2d" % fg, 0x08)
        ROWS.append(row)
    ROWS.append(blank())
    row = blank()
    put(row, 4, [UPPER, LOWER] * 36, 0x4E)
    ROWS.append(row)
    row = blank()
    put(row, 4, [0xDD, 0xDE] * 36, 0x1B)
    ROWS.append(row)
    ROWS.append(blank())


def keys_box():
    box(["Up / Down        scroll, faster the longer you hold",
         "Page Up / Down   scroll fast",
         "let go           the view glides to a stop",
         "keypad + / -     brighter, dimmer",
         "Enter, Right     next picture",
         "Left             previous picture",
         "Esc              back to DOS"], 0x1F)
    ROWS.append(blank())
    box(["single lines, double lines, and where they meet"], 0x0A, double=False)
    row = blank()
    put(row, 10, [0xDA, 0xC4, 0xC2, 0xC4, 0xBF, 0x20, 0xC9, 0xCD, 0xCB, 0xCD, 0xBB, 0x20,
                  0xD5, 0xCD, 0xD1, 0xCD, 0xB8, 0x20, 0xD6, 0xC4, 0xD2, 0xC4, 0xB7], 0x0A)
    ROWS.append(row)
    row = blank()
    put(row, 10, [0xC3, 0xC4, 0xC5, 0xC4, 0xB4, 0x20, 0xCC, 0xCD, 0xCE, 0xCD, 0xB9, 0x20,
                  0xC6, 0xCD, 0xD8, 0xCD, 0xB5, 0x20, 0xC7, 0xC4, 0xD7, 0xC4, 0xB6], 0x0A)
    ROWS.append(row)
    row = blank()
    put(row, 10, [0xC0, 0xC4, 0xC1, 0xC4, 0xD9, 0x20, 0xC8, 0xCD, 0xCA, 0xCD, 0xBC, 0x20,
                  0xD4, 0xCD, 0xCF, 0xCD, 0xBE, 0x20, 0xD3, 0xC4, 0xD0, 0xC4, 0xBD], 0x0A)
    ROWS.append(row)
    ROWS.append(blank())


def descent(rows):
    """Night sky over mountains, then a glass tower going down into the deep."""
    rng = random.Random(1994)
    top = len(ROWS)
    for r in range(rows):
        depth = r / rows
        row = blank(0x00)
        # Sky and stars first, then the water, darker with depth.
        if r < 40:
            for x in range(W):
                if rng.random() < 0.03:
                    row[x] = (rng.choice([0xF9, 0xFA, 0x2A, 0x0F]), rng.choice([0x07, 0x0F, 0x08]))
            if r >= 24:
                # Mountains: two ridges of shading.
                for x in range(W):
                    h1 = 30 + 6 * math.sin(x / 7.0) + 3 * math.sin(x / 2.3)
                    h2 = 34 + 4 * math.sin(x / 5.0 + 2)
                    if r > h2:
                        row[x] = (0xB2, 0x02)
                    elif r > h1:
                        row[x] = (0xB1, 0x08)
        else:
            shade = SHADES[min(3, int(depth * 4))]
            for x in range(W):
                wave = math.sin(x / 6.0 + r / 3.0)
                if wave > 0.7:
                    row[x] = (shade if depth > 0.5 else 0xB0, 0x01 if depth > 0.3 else 0x09)
            if rng.random() < 0.15:
                x = rng.randrange(W)
                row[x] = (rng.choice([0x09, 0x6F, 0xF8]), 0x0B)  # bubbles
        # The tower: glass walls with lit windows, centred.
        if r >= 18:
            left, right = 32, 47
            row[left] = (0xDD, 0x0B)
            row[right] = (0xDE, 0x0B)
            for x in range(left + 1, right):
                lit = ((x + r) % 5 == 0) and (r % 3 != 0)
                row[x] = (0xB0 if not lit else 0xDB, 0x13 if not lit else 0x1E)
            if r % 10 == 0:
                for x in range(left + 1, right):
                    row[x] = (0xC4, 0x1B)
        # A ruler on both edges: every 10th row of the picture numbered.
        n = top + r
        mark = "%4d" % n if n % 10 == 0 else "   " + chr(0xFA)
        put(row, 0, mark, 0x08)
        put(row, W - 4, mark, 0x08)
        ROWS.append(row)


def finale():
    ROWS.append(blank())
    box(["the bottom of the deep.", "",
         "Scrollglass shows every .ANS file that matches its pattern,",
         "one tall picture at a time, one scan line at a time."], 0x4F)
    ROWS.append(blank())
    row = blank()
    centred(row, "made for Scrollglass, 2026", 0x08)
    ROWS.append(row)


def encode():
    out = bytearray(b"\x1b[0m")
    cur = None
    for row in ROWS:
        for ch, attr in row:
            if attr != cur:
                fg, bg = attr & 7, (attr >> 4) & 7
                sgr = ["0"]
                if attr & 0x08:
                    sgr.append("1")
                if attr & 0x80:
                    sgr.append("5")
                sgr.append(str(30 + ANSI_OF_PC[fg]))
                sgr.append(str(40 + ANSI_OF_PC[bg]))
                out += b"\x1b[" + ";".join(sgr).encode() + b"m"
                cur = attr
            if ch in (10, 13, 26, 27):
                ch = 0x20
            out.append(ch)
    out += b"\x1b[0m"
    return bytes(out)


def main():
    ROWS.append(blank())
    title()
    ROWS.append(blank())
    row = blank()
    centred(row, "a full-screen viewer for ANSI art", 0x07)
    ROWS.append(row)
    ROWS.append(blank())
    colour_table()
    shading()
    keys_box()
    descent(260)
    finale()
    path = pathlib.Path(__file__).with_name("sgdemo.ans")
    path.write_bytes(encode())
    print(f"{path.name}: {len(ROWS)} rows, {path.stat().st_size} bytes")


if __name__ == "__main__":
    main()
