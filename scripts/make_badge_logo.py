#!/usr/bin/env python3
"""Writes the staff badge logo stockdesk/files/BarCode/LGO.PCX: a 1-bit PCX (version 5, one plane,
run-length encoded) of 160 x 96 dots, a framed stack of three boxes (a warehouse shelf) beside a
barcode of bars, drawn from rectangles so that the file is the project's own.

    scripts/make_badge_logo.py [output]
"""
import os
import struct
import sys

W, H = 160, 96
ink = [[False] * W for _ in range(H)]


def rect(x0, y0, x1, y1):
    for y in range(max(0, y0), min(H, y1)):
        for x in range(max(0, x0), min(W, x1)):
            ink[y][x] = True


def frame(x0, y0, x1, y1, t):
    rect(x0, y0, x1, y0 + t)
    rect(x0, y1 - t, x1, y1)
    rect(x0, y0, x0 + t, y1)
    rect(x1 - t, y0, x1, y1)


# The outer frame with rounded-off corners.
frame(0, 0, W, H, 4)
for x, y in ((0, 0), (W - 4, 0), (0, H - 4), (W - 4, H - 4)):
    for dy in range(4):
        for dx in range(4):
            ink[y + dy][x + dx] = False
# Three boxes stacked on a shelf, left half.
rect(14, 78, 76, 82)  # the shelf
frame(18, 52, 46, 78, 3)
frame(46, 52, 72, 78, 3)
frame(30, 26, 60, 52, 3)
rect(30, 38, 60, 41)  # the tape over the top box
# A barcode, right half: bars of width 2 and 4 dots.
x = 88
for width in (2, 4, 2, 2, 4, 2, 4, 4, 2, 2, 4, 2, 2, 4):
    rect(x, 22, x + width, 70)
    x += width + 2
rect(86, 76, 148, 80)  # the line under the barcode

# PCX: 0 bits are black on a 1-bit picture with the default two-colour palette; ink is black.
bpl = (W + 15) // 16 * 2  # bytes per line, even
rows = []
for y in range(H):
    line = bytearray(bpl)
    for i in range(bpl):
        byte = 0
        for b in range(8):
            px = i * 8 + b
            white = px >= W or not ink[y][px]
            byte = (byte << 1) | (1 if white else 0)
        line[i] = byte
    rows.append(bytes(line))


def rle(line):
    out = bytearray()
    i = 0
    while i < len(line):
        run = 1
        while i + run < len(line) and line[i + run] == line[i] and run < 63:
            run += 1
        if run > 1 or line[i] >= 0xC0:
            out += bytes((0xC0 | run, line[i]))
        else:
            out.append(line[i])
        i += run
    return out


palette = bytes((0, 0, 0, 255, 255, 255)) + bytes(42)
header = struct.pack("<BBBBHHHHHH", 0x0A, 5, 1, 1, 0, 0, W - 1, H - 1, 203, 203)
header += palette + bytes((0, 1)) + struct.pack("<HHHH", bpl, 1, 0, 0) + bytes(54)
assert len(header) == 128
body = b"".join(rle(r) for r in rows)
out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
    os.path.dirname(__file__), "..", "stockdesk", "files", "BarCode", "LGO.PCX")
with open(out, "wb") as f:
    f.write(header + body)
print(f"{out}: {W} x {H}, {len(header) + len(body)} bytes")
