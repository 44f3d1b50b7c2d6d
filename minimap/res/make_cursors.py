#!/usr/bin/env python3
"""Draws the mini-map's two hand cursors (32 x 32, monochrome, hot spot 15,15) as .cur files.

Run from this folder: python3 make_cursors.py. The outputs are kept in the tree; the build only compiles them in.
"""
import struct

SIZE = 32
HOT = (15, 15)


def open_hand(x, y):
    if 9 <= x <= 22 and 14 <= y <= 26 and not (x in (9, 22) and y == 26):
        return True
    fingers = [(9, 11, 5), (12, 14, 2), (15, 17, 3), (18, 20, 6)]
    for left, right, top in fingers:
        if left <= x <= right and top <= y <= 14:
            return True
    # the thumb, leaning out to the left
    return 4 <= x <= 9 and 12 <= y <= 21 and abs((x - 4) - (y - 12) * 5 // 9) <= 2


def closed_hand(x, y):
    if 9 <= x <= 23 and 12 <= y <= 25 and not (x in (9, 23) and y == 25):
        return True
    for left in (10, 13, 16, 19):
        if left <= x <= left + 2 and 9 <= y <= 12:
            return True
    return 6 <= x <= 9 and 15 <= y <= 20


def cursor_bytes(shape):
    inside = [[shape(x, y) for x in range(SIZE)] for y in range(SIZE)]

    def edge(x, y):
        if not inside[y][x]:
            return False
        for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)):
            nx, ny = x + dx, y + dy
            if not (0 <= nx < SIZE and 0 <= ny < SIZE) or not inside[ny][nx]:
                return True
        return False

    xor_rows, and_rows = [], []
    for y in reversed(range(SIZE)):  # bottom-up rows
        xor_bits, and_bits = 0, 0
        for x in range(SIZE):
            bit = 1 << (31 - x)
            if not inside[y][x]:
                and_bits |= bit  # transparent
            elif not edge(x, y):
                xor_bits |= bit  # white fill; the outline stays black
        xor_rows.append(struct.pack(">I", xor_bits))
        and_rows.append(struct.pack(">I", and_bits))
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 1, 0, 0, 0, 0, 2, 0)
    palette = struct.pack("<II", 0x000000, 0xFFFFFF)
    image = header + palette + b"".join(xor_rows) + b"".join(and_rows)
    directory = struct.pack("<HHH", 0, 2, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, HOT[0], HOT[1], len(image), 6 + 16)
    return directory + entry + image


for name, shape in (("open_hand.cur", open_hand), ("closed_hand.cur", closed_hand)):
    with open(name, "wb") as f:
        f.write(cursor_bytes(shape))
