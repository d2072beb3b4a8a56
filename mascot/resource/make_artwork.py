#!/usr/bin/env python3
"""Writes the program's own pictures: mascot.ico (icon 100: a crescent moon and
a star on a violet disc, 16/32/48 px) and band.bmp (bitmap 159: the popup
menu's 40x200 side band, a violet-to-indigo gradient with small stars).

    python3 resource/make_artwork.py resource/
"""
import math
import struct
import sys


def disc_icon(size):
    px = []
    c = (size - 1) / 2.0
    r = size / 2.0 - 0.5
    for y in range(size):
        row = []
        for x in range(size):
            d = math.hypot(x - c, y - c)
            if d > r:
                row.append((0, 0, 0, 0))
                continue
            t = y / (size - 1)
            col = (int(120 + 60 * (1 - t)), int(60 + 20 * (1 - t)), int(170 + 50 * (1 - t)))
            # Crescent: inside a circle, outside a shifted one.
            mr = size * 0.28
            in_moon = math.hypot(x - c * 0.85, y - c * 0.95) < mr and math.hypot(x - c * 1.05, y - c * 0.8) > mr * 0.85
            if in_moon:
                col = (255, 230, 140)
            # A small four-point star at the upper right.
            sx, sy = c * 1.45, c * 0.55
            dx, dy = abs(x - sx), abs(y - sy)
            if dx * dy < size * 0.02 and dx + dy < size * 0.18:
                col = (255, 255, 230)
            edge = max(0.0, min(1.0, r - d))
            row.append((col[0], col[1], col[2], int(255 * edge)))
        px.append(row)
    return px


def bmp_bytes_32(px, size):
    # Icon BMP: BITMAPINFOHEADER with double height, bottom-up BGRA, then an AND mask.
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 32, 0, size * size * 4, 0, 0, 0, 0)
    data = bytearray()
    for y in range(size - 1, -1, -1):
        for (r, g, b, a) in px[y]:
            data += bytes((b, g, r, a))
    row_bytes = ((size + 31) // 32) * 4
    mask = bytearray()
    for y in range(size - 1, -1, -1):
        bits = 0
        row = bytearray(row_bytes)
        for x in range(size):
            if px[y][x][3] == 0:
                row[x // 8] |= 0x80 >> (x % 8)
        mask += row
    return header + bytes(data) + bytes(mask)


def write_ico(path, sizes):
    images = [bmp_bytes_32(disc_icon(s), s) for s in sizes]
    out = struct.pack('<HHH', 0, 1, len(sizes))
    offset = 6 + 16 * len(sizes)
    for s, img in zip(sizes, images):
        out += struct.pack('<BBBBHHII', s % 256, s % 256, 0, 0, 1, 32, len(img), offset)
        offset += len(img)
    with open(path, 'wb') as f:
        f.write(out + b''.join(images))


def write_band(path, w=40, h=200):
    rows = []
    for y in range(h):
        t = y / (h - 1)
        row = []
        for x in range(w):
            r, g, b = int(150 - 90 * t), int(90 - 50 * t), int(210 - 60 * t)
            # Scattered stars.
            for (sx, sy) in ((10, 20), (28, 48), (14, 90), (30, 130), (8, 170), (24, 185)):
                if abs(x - sx) + abs(y - sy) <= 2 and (x == sx or y == sy):
                    r, g, b = 255, 240, 180
            row.append((r, g, b))
        rows.append(row)
    row_size = w * 3
    pad = (4 - row_size % 4) % 4
    data = bytearray()
    for y in range(h - 1, -1, -1):
        for (r, g, b) in rows[y]:
            data += bytes((b, g, r))
        data += b'\0' * pad
    header = struct.pack('<2sIHHI', b'BM', 14 + 40 + len(data), 0, 0, 54)
    info = struct.pack('<IiiHHIIiiII', 40, w, h, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    with open(path, 'wb') as f:
        f.write(header + info + bytes(data))


if __name__ == '__main__':
    folder = sys.argv[1] if len(sys.argv) > 1 else '.'
    write_ico(folder + '/mascot.ico', [16, 32, 48])
    write_band(folder + '/band.bmp')
