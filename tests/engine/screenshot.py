#!/usr/bin/env python3
"""Screenshots of an X window without image libraries: `xwd` dumps the window,
this module decodes the dump and writes it as PNG.

    screenshot.py WINDOW_ID OUT.png     capture a window (DISPLAY must be set)
"""
import struct
import subprocess
import sys
import zlib


class Image:
    """Pixels as rows of (r, g, b) tuples."""

    def __init__(self, width, height, rows):
        self.width = width
        self.height = height
        self.rows = rows

    def pixel(self, x, y):
        return self.rows[y][x]

    def is_black(self):
        return all(p == (0, 0, 0) for row in self.rows for p in row)


def _shift(mask):
    shift = 0
    while mask and not mask & 1:
        mask >>= 1
        shift += 1
    return shift


def decode_xwd(data):
    """Decodes a TrueColor ZPixmap dump with 24 or 32 bits per pixel."""
    fields = struct.unpack_from(">25I", data, 0)
    header_size, width, height = fields[0], fields[4], fields[5]
    byte_order, bits_per_pixel, bytes_per_line = fields[7], fields[11], fields[12]
    masks = fields[14:17]
    ncolors = fields[19]
    if bits_per_pixel not in (24, 32):
        raise ValueError("unsupported xwd pixel size %d" % bits_per_pixel)
    offset = header_size + ncolors * 12
    step = bits_per_pixel // 8
    order = "little" if byte_order == 0 else "big"
    shifts = [_shift(m) for m in masks]
    rows = []
    for y in range(height):
        line = data[offset + y * bytes_per_line: offset + y * bytes_per_line + width * step]
        row = []
        for x in range(width):
            value = int.from_bytes(line[x * step:(x + 1) * step], order)
            row.append(tuple((value & m) >> s for m, s in zip(masks, shifts)))
        rows.append(row)
    return Image(width, height, rows)


def capture(window_id, env=None):
    dump = subprocess.run(["xwd", "-silent", "-id", str(window_id)], check=True,
                          stdout=subprocess.PIPE, env=env).stdout
    return decode_xwd(dump)


def write_png(path, image, scale=1):
    raw = bytearray()
    for row in image.rows:
        line = bytearray(b"\0")
        for pixel in row:
            line += bytes(pixel) * scale
        raw += bytes(line) * scale

    def chunk(kind, payload):
        return (struct.pack(">I", len(payload)) + kind + payload
                + struct.pack(">I", zlib.crc32(kind + payload) & 0xFFFFFFFF))

    header = struct.pack(">IIBBBBB", image.width * scale, image.height * scale, 8, 2, 0, 0, 0)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
                  + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: screenshot.py WINDOW_ID OUT.png")
    write_png(sys.argv[2], capture(sys.argv[1]))
