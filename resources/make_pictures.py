#!/usr/bin/env python3
"""Draws the program's pictures and icon: form1.bmp, form2.bmp, quillmoor.ico.

Standard library only and fully deterministic: running it again writes the
same bytes. The files are committed; run this after changing the drawing.

  form1.bmp      310 x 180, 32 bits per pixel: the main window's background.
                 A light panel lies behind the status line (client x 24..281,
                 y 63..89), so its text reads well over the picture.
  form2.bmp      351 x 108, 32 bits per pixel: the progress window's
                 background, with a panel behind the progress bar.
  quillmoor.ico  one image, 32 x 32, 16 colours (4 bits per pixel) with its
                 transparency mask.
"""
import math
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


class Canvas:
    """An RGB picture of floats in 0..255, drawn with coverage blending."""

    def __init__(self, width, height):
        self.width = width
        self.height = height
        self.pixels = [[(0.0, 0.0, 0.0)] * width for _ in range(height)]

    def blend(self, x, y, colour, amount):
        if amount <= 0.0 or not (0 <= x < self.width and 0 <= y < self.height):
            return
        amount = min(amount, 1.0)
        r, g, b = self.pixels[y][x]
        self.pixels[y][x] = (r + (colour[0] - r) * amount,
                             g + (colour[1] - g) * amount,
                             b + (colour[2] - b) * amount)

    def vertical_gradient(self, top, bottom):
        for y in range(self.height):
            t = y / (self.height - 1)
            # Smoothstep keeps the ends calm and the change in the middle.
            t = t * t * (3 - 2 * t)
            colour = tuple(top[i] + (bottom[i] - top[i]) * t for i in range(3))
            self.pixels[y] = [colour] * self.width

    def soft_disc(self, cx, cy, radius, colour, strength):
        """A disc that fades out towards its rim, for a gentle glow."""
        for y in range(max(0, int(cy - radius)), min(self.height, int(cy + radius) + 1)):
            for x in range(max(0, int(cx - radius)), min(self.width, int(cx + radius) + 1)):
                d = math.hypot(x + 0.5 - cx, y + 0.5 - cy) / radius
                if d < 1.0:
                    self.blend(x, y, colour, strength * (1.0 - d) ** 2)

    def wave(self, base_y, amplitude, period, phase, thickness, colour, strength):
        """A soft horizontal wave line across the whole width."""
        for x in range(self.width):
            centre = base_y + amplitude * math.sin(2 * math.pi * x / period + phase)
            for y in range(int(centre - thickness - 1), int(centre + thickness + 2)):
                d = abs(y + 0.5 - centre)
                if d < thickness:
                    self.blend(x, y, colour, strength * (1.0 - d / thickness))

    def rounded_panel(self, left, top, right, bottom, radius, fill, fill_amount,
                      border, border_amount, shadow_amount):
        """A rounded rectangle [left, right) x [top, bottom) with a soft shadow
        below it and a one-pixel border, corners anti-aliased by sampling."""
        def coverage(x, y, inset):
            # Share of the pixel inside the rectangle shrunk by inset, 4 x 4 samples.
            inside = 0
            l, t, r, b, rad = left + inset, top + inset, right - inset, bottom - inset, radius - inset
            for sy in range(4):
                for sx in range(4):
                    px, py = x + (sx + 0.5) / 4, y + (sy + 0.5) / 4
                    if not (l <= px < r and t <= py < b):
                        continue
                    cx = min(max(px, l + rad), r - rad)
                    cy = min(max(py, t + rad), b - rad)
                    if math.hypot(px - cx, py - cy) <= rad:
                        inside += 1
            return inside / 16

        # Shadow: the same shape, offset down, blurred by a few rings.
        for ring in range(4):
            amount = shadow_amount * (4 - ring) / 10
            for y in range(top + 1 - ring, bottom + 3 + ring):
                for x in range(left - ring, right + ring):
                    c = 0.0
                    if left - ring <= x < right + ring and top + 2 - ring <= y < bottom + 2 + ring:
                        c = 1.0
                    self.blend(x, y, (40, 60, 90), c * amount * 0.25)
        for y in range(top, bottom):
            for x in range(left, right):
                outer = coverage(x, y, 0.0)
                inner = coverage(x, y, 1.0)
                self.blend(x, y, border, (outer - inner) * border_amount)
                self.blend(x, y, fill, inner * fill_amount)

    def bmp32(self):
        """The picture as a 32 bits per pixel BMP file, bottom-up, unused
        fourth byte 0."""
        row_bytes = self.width * 4
        header_size = 14 + 40
        data = bytearray()
        for y in range(self.height - 1, -1, -1):
            for r, g, b in self.pixels[y]:
                data += bytes((clamp(b), clamp(g), clamp(r), 0))
        file_header = struct.pack('<2sIHHI', b'BM', header_size + len(data), 0, 0, header_size)
        info = struct.pack('<IiiHHIIiiII', 40, self.width, self.height, 1, 32, 0,
                           row_bytes * self.height, 2835, 2835, 0, 0)
        return file_header + info + bytes(data)


def clamp(value):
    return max(0, min(255, int(round(value))))


def draw_form1():
    c = Canvas(310, 180)
    c.vertical_gradient((226, 236, 247), (150, 178, 212))
    c.soft_disc(262, 22, 70, (255, 255, 255), 0.55)
    c.soft_disc(40, 150, 60, (110, 150, 200), 0.25)
    c.wave(112, 6, 260, 0.6, 2.5, (255, 255, 255), 0.35)
    c.wave(120, 5, 200, 2.0, 1.6, (90, 125, 175), 0.25)
    # The panel behind the status line, with a margin around the text.
    c.rounded_panel(14, 55, 292, 98, 7, (252, 253, 255), 0.82, (120, 145, 185), 0.7, 1.0)
    # A thin accent above the panel.
    for x in range(24, 282):
        t = (x - 24) / 257
        c.blend(x, 46, (70, 110, 170), 0.55 * math.sin(math.pi * t))
    return c


def draw_form2():
    c = Canvas(351, 108)
    c.vertical_gradient((226, 236, 247), (160, 186, 218))
    c.soft_disc(310, 8, 60, (255, 255, 255), 0.5)
    c.wave(80, 5, 240, 1.2, 2.0, (255, 255, 255), 0.3)
    # The panel behind the progress bar (client x 24..313, y 38..54).
    c.rounded_panel(16, 30, 322, 63, 6, (252, 253, 255), 0.82, (120, 145, 185), 0.7, 1.0)
    return c


# The 16 colours of the standard palette, as (red, green, blue).
PALETTE16 = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
BLACK, NAVY, TEAL, SILVER, GREY, BLUE, AQUA, WHITE = 0, 4, 6, 7, 8, 12, 14, 15


def draw_icon():
    """32 x 32 indices into PALETTE16, None where the icon is transparent: a
    blue disc holding a white arrow that points down into a tray."""
    size = 32
    grid = [[None] * size for _ in range(size)]
    cx = cy = 15.5
    for y in range(size):
        for x in range(size):
            d = math.hypot(x - cx, y - cy)
            if d <= 15.2:
                grid[y][x] = NAVY if d > 14.0 else (BLUE if (x + y) < 30 else NAVY)
            if d <= 13.0 and x + y < 20:
                grid[y][x] = AQUA if d > 11.5 else grid[y][x]
    # The arrow: a shaft and a head.
    for y in range(6, 17):
        for x in range(13, 19):
            grid[y][x] = WHITE
    for row, y in enumerate(range(15, 23)):
        half = 7 - row
        for x in range(16 - half - 1, 16 + half + 1):
            grid[y][x] = WHITE
    # The tray under the arrow.
    for x in range(8, 24):
        grid[24][x] = SILVER
        grid[25][x] = WHITE
    for y in range(21, 25):
        grid[y][8] = SILVER
        grid[y][23] = SILVER
    # A teal shade along the lower right of the arrow.
    for y in range(7, 16):
        if grid[y][19] == BLUE or grid[y][19] == NAVY:
            grid[y][19] = TEAL
    return grid


def ico16(grid):
    """One 32 x 32 image, 4 bits per pixel, with its AND mask, as an .ico file."""
    size = len(grid)
    xor_row = size // 2                      # 2 pixels per byte; 16 bytes is 4-aligned
    and_row = ((size + 31) // 32) * 4        # 1 bit per pixel, rows padded to 4 bytes
    xor = bytearray()
    mask = bytearray()
    for y in range(size - 1, -1, -1):
        row = grid[y]
        for x in range(0, size, 2):
            hi = row[x] if row[x] is not None else BLACK
            lo = row[x + 1] if row[x + 1] is not None else BLACK
            xor.append((hi << 4) | lo)
        bits = bytearray(and_row)
        for x in range(size):
            if row[x] is None:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    palette = b''.join(bytes((b, g, r, 0)) for r, g, b in PALETTE16)
    image_size = len(xor) + len(mask)
    info = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 4, 0, image_size, 0, 0, 16, 0)
    image = info + palette + bytes(xor) + bytes(mask)
    directory = struct.pack('<HHH', 0, 1, 1)
    entry = struct.pack('<BBBBHHII', size, size, 16, 0, 1, 4, len(image), 6 + 16)
    return directory + entry + image


def write(name, data):
    path = os.path.join(HERE, name)
    with open(path, 'wb') as f:
        f.write(data)
    print(f'{path}: {len(data)} bytes')


def main():
    write('form1.bmp', draw_form1().bmp32())
    write('form2.bmp', draw_form2().bmp32())
    write('quillmoor.ico', ico16(draw_icon()))
    return 0


if __name__ == '__main__':
    sys.exit(main())
