#!/usr/bin/env python3
"""Writes korvane_panel.ico: the program's icon in seven sizes (16 to 256
pixels, 32-bit, PNG-compressed entries). Run again only to change the icon."""
import struct
import zlib

SIZES = [16, 24, 32, 48, 64, 128, 256]
BLUE = (0x00, 0x51, 0xD5)


def coverage(x, y, n):
    """How much of pixel (x, y) the drawing covers: 0 outside, 1 blue, 2 white."""
    u, v = (x + 0.5) / n, (y + 0.5) / n
    r = 0.2
    cx = min(max(u, r), 1 - r)
    cy = min(max(v, r), 1 - r)
    if (u - cx) ** 2 + (v - cy) ** 2 > r * r:
        return 0
    # A "K": one upright stroke and two arms meeting at its middle.
    w = 0.09
    if 0.30 <= u <= 0.30 + 2 * w and 0.22 <= v <= 0.78:
        return 2
    def near(ax, ay, bx, by):
        dx, dy = bx - ax, by - ay
        t = max(0.0, min(1.0, ((u - ax) * dx + (v - ay) * dy) / (dx * dx + dy * dy)))
        px, py = ax + t * dx, ay + t * dy
        return (u - px) ** 2 + (v - py) ** 2 <= w * w
    if near(0.42, 0.52, 0.70, 0.24) or near(0.45, 0.48, 0.72, 0.76):
        return 2
    return 1


def png(n):
    rows = []
    ss = 4
    for y in range(n):
        row = bytearray([0])
        for x in range(n):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(ss):
                for sx in range(ss):
                    c = coverage(x + (sx + 0.5) / ss - 0.5, y + (sy + 0.5) / ss - 0.5, n)
                    if c:
                        rgb = BLUE if c == 1 else (255, 255, 255)
                        acc[0] += rgb[0]; acc[1] += rgb[1]; acc[2] += rgb[2]; acc[3] += 255
            k = ss * ss
            a = acc[3] / k
            if a:
                row += bytes([int(acc[0] / (acc[3] / 255)), int(acc[1] / (acc[3] / 255)), int(acc[2] / (acc[3] / 255)), int(a)])
            else:
                row += bytes([0, 0, 0, 0])
        rows.append(bytes(row))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", n, n, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b""))


images = [png(n) for n in SIZES]
header = struct.pack("<HHH", 0, 1, len(images))
offset = 6 + 16 * len(images)
entries = b""
for n, data in zip(SIZES, images):
    entries += struct.pack("<BBBBHHII", n % 256, n % 256, 0, 0, 1, 32, len(data), offset)
    offset += len(data)
with open("korvane_panel.ico", "wb") as f:
    f.write(header + entries + b"".join(images))
