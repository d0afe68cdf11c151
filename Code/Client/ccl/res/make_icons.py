#!/usr/bin/env python3
"""Draws the control library's help-button icons (help file and web help) as icon files of 16 and 32 pixels,
32-bit colour with alpha. Run once when the pictures change: python3 make_icons.py <folder>."""
import math
import struct
import sys

SAMPLES = 4  # per pixel and direction: smooth edges


def disc(x, y, r):
    return math.hypot(x - 0.5, y - 0.5) <= r


def question(x, y):
    ring = abs(math.hypot(x - 0.5, y - 0.37) - 0.14) < 0.055 and not (y > 0.37 and x < 0.5)
    stem = abs(x - 0.5) < 0.055 and 0.48 < y < 0.64
    dot = math.hypot(x - 0.5, y - 0.77) < 0.065
    return ring or stem or dot


def globe(x, y):
    dx, dy = x - 0.5, y - 0.5
    outline = abs(math.hypot(dx, dy) - 0.31) < 0.04
    inside = math.hypot(dx, dy) < 0.31
    equator = inside and abs(dy) < 0.035
    meridian = inside and abs(math.hypot(dx / 0.14, dy / 0.31) - 1) < 0.17
    axis = inside and abs(dx) < 0.035
    return outline or equator or meridian or axis


def image(side, background, glyph):
    """Rows bottom-up of BGRA pixels: a coloured disc with the glyph in white."""
    rows = []
    for py in range(side - 1, -1, -1):
        row = b""
        for px in range(side):
            cover = mark = 0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    x = (px + (sx + 0.5) / SAMPLES) / side
                    y = (py + (sy + 0.5) / SAMPLES) / side
                    if disc(x, y, 0.47):
                        cover += 1
                        mark += glyph(x, y)
            n = SAMPLES * SAMPLES
            alpha = round(255 * cover / n)
            white = mark / cover if cover else 0
            r, g, b = (round(c + (255 - c) * white) for c in background)
            row += bytes((b, g, r, alpha))
        rows.append(row)
    return b"".join(rows)


def icon_file(pictures):
    """An icon file of 32-bit images (their AND masks all clear: alpha decides)."""
    header = struct.pack("<HHH", 0, 1, len(pictures))
    entries = b""
    data = b""
    offset = 6 + 16 * len(pictures)
    for side, pixels in pictures:
        mask_row = ((side + 31) // 32) * 4
        bitmap = struct.pack("<IiiHHIIiiII", 40, side, side * 2, 1, 32, 0, len(pixels), 0, 0, 0, 0)
        bitmap += pixels + bytes(mask_row * side)
        entries += struct.pack("<BBBBHHII", side % 256, side % 256, 0, 0, 1, 32, len(bitmap), offset + len(data))
        data += bitmap
    return header + entries + data


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else "."
    for name, colour, glyph in (("HelpFile.ico", (0x23, 0x6A, 0xC8), question),
                                ("WebHelp.ico", (0x1F, 0x86, 0x5C), globe)):
        with open(f"{folder}/{name}", "wb") as out:
            out.write(icon_file([(side, image(side, colour, glyph)) for side in (16, 32)]))


if __name__ == "__main__":
    main()
