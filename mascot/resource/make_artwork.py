#!/usr/bin/env python3
"""Writes the program's own pictures: mascot.ico (icon 100: a crescent moon and
a star on a violet disc, 16/32/48 px) and band.bmp (bitmap 159: the popup
menu's 40x200 side band, a violet-to-indigo gradient with small stars), and the
settings dialog's pictures:

    banner.bmp (141)         the version page's banner: night sky, moon, name band
    picker_selected.bmp (144) the picker strip's selected entry: a soft violet tile
    arrow_off.bmp (145)       the strip's arrow with nowhere to go: grey
    arrow_on.bmp (146)        the strip's arrow that scrolls: violet
    debug.bmp (160)           the debug page's picture: a magnifier over log lines
    card.bmp (162)            the current character card: pale lilac with a border
    card_button.bmp (164)     the card's settings button: a violet pill
    summary.bmp (212)         the box behind a folder's summary: parchment
    gicp_refused.ico (210)    a refused exchange: red disc with a white bar
    gicp_accepted.ico (211)   an accepted exchange: green disc with a white tick

and, with a second folder argument, the engine's banner (140) as engine_banner.bmp.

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


def write_bmp(path, w, h, pixel):
    """A 24-bit bottom-up BMP; pixel(x, y) gives (r, g, b) with y from the top."""
    row_size = w * 3
    pad = (4 - row_size % 4) % 4
    data = bytearray()
    for y in range(h - 1, -1, -1):
        for x in range(w):
            r, g, b = pixel(x, y)
            data += bytes((max(0, min(255, int(b))), max(0, min(255, int(g))), max(0, min(255, int(r)))))
        data += b'\0' * pad
    header = struct.pack('<2sIHHI', b'BM', 14 + 40 + len(data), 0, 0, 54)
    info = struct.pack('<IiiHHIIiiII', 40, w, h, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    with open(path, 'wb') as f:
        f.write(header + info + bytes(data))


def mix(a, b, t):
    t = max(0.0, min(1.0, t))
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def star_field(x, y, seed):
    # A sparse, repeatable scatter of one-pixel stars with small crosses.
    h = (x * 73856093 ^ y * 19349663 ^ seed * 83492791) & 0xFFFF
    return h < 40


def banner(w=480, h=120, title_band=(90, 60, 150)):
    def pixel(x, y):
        col = mix((30, 24, 70), (110, 70, 160), y / h)
        if star_field(x, y, 7):
            col = (255, 250, 220)
        # The moon: a crescent at the left.
        cx, cy, r = 70, 58, 34
        if math.hypot(x - cx, y - cy) < r and math.hypot(x - cx - 14, y - cy + 8) > r * 0.9:
            col = (255, 232, 150)
        # A soft band along the bottom where a name would sit.
        if y > h - 30:
            col = mix(col, title_band, 0.55)
        # Rolling hills.
        hill = h - 34 - 10 * math.sin(x / 45.0) - 6 * math.sin(x / 17.0 + 1)
        if y > hill and y <= h - 30:
            col = mix((40, 30, 80), (70, 50, 110), (y - hill) / 30)
        return col
    return w, h, pixel


def picker_selected(w=64, h=64):
    def pixel(x, y):
        d = max(abs(x - w / 2 + 0.5), abs(y - h / 2 + 0.5)) / (w / 2)
        return mix((236, 226, 255), (176, 150, 230), d ** 2)
    return w, h, pixel


def arrow(on, w=20, h=64):
    body = (150, 110, 210) if on else (200, 200, 205)
    edge = (90, 60, 150) if on else (160, 160, 165)
    def pixel(x, y):
        col = mix((245, 245, 248), (228, 228, 234), x / w)
        # A left-pointing triangle in the middle (the right arrow is drawn mirrored).
        cy = h / 2
        tip, base = 4, w - 5
        if tip <= x <= base:
            half = (x - tip) * 0.9
            if abs(y - cy) <= half:
                col = body if abs(abs(y - cy) - half) > 1.2 else edge
        return col
    return w, h, pixel


def debug_picture(w=120, h=80):
    def pixel(x, y):
        col = (248, 248, 244)
        # Log lines.
        if 10 <= x <= 100 and (y - 10) % 12 < 3 and 8 <= y <= 70:
            col = (120, 130, 150) if (y // 12) % 2 else (90, 100, 130)
        # A magnifier: ring and handle.
        d = math.hypot(x - 72, y - 34)
        if 17 <= d <= 21:
            col = (70, 50, 130)
        elif d < 17:
            col = mix(col, (200, 220, 255), 0.45)
        if 86 <= x <= 110 and abs((y - 48) - (x - 86) * 0.9) < 3.5 and y > 44:
            col = (110, 80, 60)
        return col
    return w, h, pixel


def card(w=480, h=150):
    def pixel(x, y):
        col = mix((250, 246, 255), (226, 214, 246), (x + y) / (w + h))
        if x < 3 or y < 3 or x >= w - 3 or y >= h - 3:
            col = (150, 120, 200)
        if star_field(x, y, 3) and y < h - 40:
            col = (210, 190, 240)
        return col
    return w, h, pixel


def card_button(w=80, h=28):
    def pixel(x, y):
        r = h / 2
        cx = min(max(x, r), w - r)
        inside = math.hypot(x - cx, y - r + 0.5) <= r - 0.5
        if not inside:
            return (226, 214, 246)
        return mix((150, 100, 220), (90, 50, 160), y / h)
    return w, h, pixel


def summary_box(w=200, h=240):
    def pixel(x, y):
        col = mix((252, 246, 228), (236, 224, 196), y / h)
        if x < 2 or y < 2 or x >= w - 2 or y >= h - 2:
            col = (190, 160, 110)
        return col
    return w, h, pixel


def state_icon(accepted, size):
    c = (size - 1) / 2.0
    r = size / 2.0 - 0.5
    px = []
    for y in range(size):
        row = []
        for x in range(size):
            d = math.hypot(x - c, y - c)
            if d > r:
                row.append((0, 0, 0, 0))
                continue
            col = (40, 160, 70) if accepted else (200, 50, 50)
            u, v = x / (size - 1), y / (size - 1)
            if accepted:
                # A tick: a short and a long stroke.
                on = (abs(v - (0.55 + (u - 0.28))) < 0.09 and 0.25 <= u <= 0.45) or \
                     (abs(v - (0.75 - (u - 0.45) * 1.1)) < 0.09 and 0.43 <= u <= 0.78)
            else:
                on = abs(v - 0.5) < 0.1 and 0.22 <= u <= 0.78
            if on:
                col = (255, 255, 255)
            edge = max(0.0, min(1.0, r - d))
            row.append((col[0], col[1], col[2], int(255 * edge)))
        px.append(row)
    return px


def write_state_ico(path, accepted, sizes=(16, 32)):
    images = [bmp_bytes_32(state_icon(accepted, s), s) for s in sizes]
    out = struct.pack('<HHH', 0, 1, len(sizes))
    offset = 6 + 16 * len(sizes)
    for s, img in zip(sizes, images):
        out += struct.pack('<BBBBHHII', s % 256, s % 256, 0, 0, 1, 32, len(img), offset)
        offset += len(img)
    with open(path, 'wb') as f:
        f.write(out + b''.join(images))


def write_picture(path, made):
    w, h, pixel = made
    write_bmp(path, w, h, pixel)


if __name__ == '__main__':
    folder = sys.argv[1] if len(sys.argv) > 1 else '.'
    write_ico(folder + '/mascot.ico', [16, 32, 48])
    write_band(folder + '/band.bmp')
    write_picture(folder + '/banner.bmp', banner())
    write_picture(folder + '/picker_selected.bmp', picker_selected())
    write_picture(folder + '/arrow_off.bmp', arrow(False))
    write_picture(folder + '/arrow_on.bmp', arrow(True))
    write_picture(folder + '/debug.bmp', debug_picture())
    write_picture(folder + '/card.bmp', card())
    write_picture(folder + '/card_button.bmp', card_button())
    write_picture(folder + '/summary.bmp', summary_box())
    write_state_ico(folder + '/gicp_refused.ico', False)
    write_state_ico(folder + '/gicp_accepted.ico', True)
    if len(sys.argv) > 2:
        # The engine's banner: the same sky with a teal name band.
        write_picture(sys.argv[2] + '/engine_banner.bmp', banner(400, 100, (40, 130, 140)))
