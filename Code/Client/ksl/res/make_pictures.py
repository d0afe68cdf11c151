#!/usr/bin/env python3
"""Draws the about window's pictures of the console support library as 8-bit run-length BMP files: the about
picture (504 x 365, blue; a green one for the viewer) and the emblem the credits roll shows. Run once when the
pictures change: python3 make_pictures.py <folder>. The window paints its texts over the picture: the special
build into the light band at the top, the application name into the dark band at the bottom, the product
texts into the light panel on the right; the picture itself carries the maker's address over the link."""
import math
import struct
import sys

WIDTH, HEIGHT = 504, 365
WHITE = (255, 255, 255)

# A 5 x 7 capital font for the few words the pictures carry.
GLYPHS = {
    "A": ["01110", "10001", "10001", "11111", "10001", "10001", "10001"],
    "C": ["01110", "10001", "10000", "10000", "10000", "10001", "01110"],
    "E": ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
    "L": ["10000", "10000", "10000", "10000", "10000", "10000", "11111"],
    "M": ["10001", "11011", "10101", "10101", "10001", "10001", "10001"],
    "N": ["10001", "11001", "10101", "10011", "10001", "10001", "10001"],
    "O": ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
    "P": ["11110", "10001", "10001", "11110", "10000", "10000", "10000"],
    "R": ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
    "V": ["10001", "10001", "10001", "10001", "10001", "01010", "00100"],
    "W": ["10001", "10001", "10001", "10101", "10101", "10101", "01010"],
    "X": ["10001", "10001", "01010", "00100", "01010", "10001", "10001"],
    ".": ["00000", "00000", "00000", "00000", "00000", "01100", "01100"],
}


class Canvas:
    def __init__(self, width, height, colour):
        self.width, self.height = width, height
        self.rows = [[colour] * width for _ in range(height)]

    def fill(self, left, top, right, bottom, colour):
        for y in range(max(top, 0), min(bottom, self.height)):
            for x in range(max(left, 0), min(right, self.width)):
                self.rows[y][x] = colour

    def plot(self, x, y, colour):
        if 0 <= x < self.width and 0 <= y < self.height:
            self.rows[y][x] = colour

    def text(self, left, top, words, scale, colour):
        for i, ch in enumerate(words):
            for gy, line in enumerate(GLYPHS.get(ch, ["00000"] * 7)):
                for gx, bit in enumerate(line):
                    if bit == "1":
                        x0, y0 = left + (i * 6 + gx) * scale, top + gy * scale
                        self.fill(x0, y0, x0 + scale, y0 + scale, colour)

    def emblem(self, cx, cy, radius, ring, door, bolt):
        """A vault door: a ring, the door, a hub and four bolts."""
        for y in range(cy - radius, cy + radius + 1):
            for x in range(cx - radius, cx + radius + 1):
                d = math.hypot(x - cx, y - cy)
                angle = math.degrees(math.atan2(y - cy, x - cx)) % 90
                if d <= radius * 0.2:
                    self.plot(x, y, ring)
                elif d <= radius * 0.8:
                    spoke = min(angle, 90 - angle) < 6 and d > radius * 0.3
                    self.plot(x, y, bolt if spoke else door)
                elif d <= radius:
                    self.plot(x, y, ring)


def about_picture(dark, light, accent, address_colour):
    canvas = Canvas(WIDTH, HEIGHT, dark[0])
    for y in range(HEIGHT):  # a vertical gradient in 32 bands
        t = (y * 32 // HEIGHT) / 31
        band = tuple(round(a + (b - a) * t) for a, b in zip(dark[0], dark[1]))
        canvas.fill(0, y, WIDTH, y + 1, band)
    canvas.fill(0, 0, WIDTH, 40, (0xE9, 0xED, 0xF3))  # the special build's band
    canvas.fill(0, 40, WIDTH, 42, accent)
    canvas.fill(209, 43, 502, 322, light[1])  # the panel's edge, then the panel under the product texts
    canvas.fill(210, 44, 501, 321, light[0])
    canvas.emblem(104, 150, 64, light[1], dark[1], light[0])
    canvas.text(104 - (7 * 18 - 3) // 2, 240, "CORVANA", 3, WHITE)
    address = "WWW.PELLAM.EXAMPLE"
    left = 500 - (len(address) * 6 - 1)
    canvas.text(left, 342, address, 1, address_colour)
    canvas.fill(left, 351, 500, 352, address_colour)
    for d in range(4):  # a small star marks the spot of the credits
        for x, y in ((199 - d, 332), (199 + d, 332), (199, 332 - d), (199, 332 + d)):
            canvas.plot(x, y, tuple(min(c + 40, 255) for c in dark[1]))
    return canvas


def credits_emblem():
    canvas = Canvas(96, 96, WHITE)  # white is transparent in the roll
    canvas.emblem(48, 48, 44, (0x1F, 0x3A, 0x5F), (0x4A, 0x73, 0xA8), (0xD8, 0xE2, 0xEE))
    return canvas


def write_bmp(canvas, path):
    palette, pixels = [], []
    for row in reversed(canvas.rows):  # bottom-up
        indices = []
        for colour in row:
            if colour not in palette:
                palette.append(colour)
            indices.append(palette.index(colour))
        pixels.append(indices)
    if len(palette) > 256:
        raise SystemExit(f"{path}: more than 256 colours")
    bits = bytearray()
    for row in pixels:
        x = 0
        while x < len(row):
            run = 1
            while x + run < len(row) and run < 255 and row[x + run] == row[x]:
                run += 1
            bits += bytes((run, row[x]))
            x += run
        bits += b"\x00\x00"  # end of line
    bits += b"\x00\x01"  # end of bitmap
    table = b"".join(bytes((b, g, r, 0)) for r, g, b in palette)
    offset = 14 + 40 + len(table)
    header = struct.pack("<2sIHHI", b"BM", offset + len(bits), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, canvas.width, canvas.height, 1, 8, 1, len(bits), 2835, 2835,
                       len(palette), 0)
    with open(path, "wb") as f:
        f.write(header + info + table + bytes(bits))


def main(folder):
    blue = ([(0x24, 0x44, 0x6E), (0x10, 0x22, 0x3A)], [(0xF4, 0xF6, 0xF9), (0x9F, 0xB4, 0xCF)])
    green = ([(0x1E, 0x5A, 0x4E), (0x0C, 0x2E, 0x27)], [(0xF3, 0xF8, 0xF5), (0x9C, 0xC4, 0xB5)])
    write_bmp(about_picture(*blue, (0xE0, 0x8A, 0x2E), (0x9C, 0xC3, 0xF0)), f"{folder}/About.bmp")
    write_bmp(about_picture(*green, (0x01, 0x92, 0x72), (0xA8, 0xE6, 0xD2)), f"{folder}/AboutViewer.bmp")
    write_bmp(credits_emblem(), f"{folder}/CreditsEmblem.bmp")


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else ".")
