#!/usr/bin/env python3
"""Writes the small picture files of tests/fixtures/images.

BMP files are written byte by byte here, one for each form the bitmap reader
accepts and a few broken ones; JPEG files are made with ImageMagick's convert.
Every valid BMP shows the same 13 x 5 picture (see tests/unit/bitmap_test.cpp):
pixel (x, y) has colour PALETTE[(x // 3 + y) % 16], or for 1 bit per pixel
PALETTE[(x + y) % 2].
"""
import os
import struct
import subprocess
import sys

WIDTH, HEIGHT = 13, 5
PALETTE = [
    (0, 0, 0), (255, 255, 255), (255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 0),
    (0, 255, 255), (255, 0, 255), (128, 0, 0), (0, 128, 0), (0, 0, 128), (128, 128, 0),
    (0, 128, 128), (128, 0, 128), (192, 192, 192), (128, 128, 128),
]

here = os.path.dirname(os.path.abspath(__file__))
out = os.path.join(here, "..", "tests", "fixtures", "images")


def index(x, y, bits=8):
    return (x + y) % 2 if bits == 1 else (x // 3 + y) % 16


def colour(x, y, bits=8):
    return PALETTE[index(x, y, bits)]


def file_header(size, offset):
    return b"BM" + struct.pack("<IHHI", size, 0, 0, offset)


def info_header(width, height, bits, compression=0, size=40, colours=0, image_size=0):
    return struct.pack("<IiiHHIIiiII", size, width, height, 1, bits, compression, image_size, 2835, 2835,
                       colours, 0)


def bmp(header, palette, pixels):
    offset = 14 + len(header) + len(palette)
    return file_header(offset + len(pixels), offset) + header + palette + pixels


def palette_bytes(count, entry=4):
    return b"".join(bytes((b, g, r)) + (b"\0" if entry == 4 else b"") for r, g, b in PALETTE[:count])


def pad(row):
    return row + b"\0" * (-len(row) % 4)


def rows(top_down, encode):
    order = range(HEIGHT) if top_down else range(HEIGHT - 1, -1, -1)
    return b"".join(pad(encode(y)) for y in order)


def packed(y, bits):
    values = [index(x, y, bits) for x in range(WIDTH)]
    per_byte = 8 // bits
    data = bytearray()
    for start in range(0, WIDTH, per_byte):
        byte = 0
        for i in range(per_byte):
            value = values[start + i] if start + i < WIDTH else 0
            byte |= value << (8 - bits * (i + 1))
        data.append(byte)
    return bytes(data)


def rgb24(y):
    return b"".join(bytes((b, g, r)) for r, g, b in (colour(x, y) for x in range(WIDTH)))


def rgb555(y):
    return b"".join(struct.pack("<H", (r >> 3) << 10 | (g >> 3) << 5 | b >> 3) for r, g, b in
                    (colour(x, y) for x in range(WIDTH)))


def rgb565(y):
    return b"".join(struct.pack("<H", (r >> 3) << 11 | (g >> 2) << 5 | b >> 3) for r, g, b in
                    (colour(x, y) for x in range(WIDTH)))


def bgra(y):
    # Alpha varies, and must not change what is shown.
    return b"".join(bytes((b, g, r, x * 19 % 256)) for x, (r, g, b) in enumerate(colour(x, y) for x in range(WIDTH)))


def masked32(y):
    # Red in bits 0-7, green 8-15, blue 16-23, alpha 24-31.
    return b"".join(struct.pack("<I", r | g << 8 | b << 16 | 0x80 << 24) for r, g, b in
                    (colour(x, y) for x in range(WIDTH)))


def rle(y, four_bits):
    """One row: an absolute block of 4 pixels, then runs, then end of line."""
    values = [index(x, y) for x in range(WIDTH)]
    data = bytearray([0, 4])
    if four_bits:
        data += bytes([values[0] << 4 | values[1], values[2] << 4 | values[3]])
    else:
        data += bytes(values[:4])
    x = 4
    while x < WIDTH:
        end = x
        while end < WIDTH and values[end] == values[x]:
            end += 1
        data += bytes([end - x, values[x] << 4 | values[x] if four_bits else values[x]])
        x = end
    return bytes(data) + b"\0\0"


def rle_bitmap(four_bits, body=None, width=WIDTH, height=HEIGHT, colours=16):
    if body is None:
        body = b"".join(rle(y, four_bits) for y in range(HEIGHT - 1, -1, -1)) + b"\0\1"
    bits, compression = (4, 2) if four_bits else (8, 1)
    return bmp(info_header(width, height, bits, compression, colours=colours, image_size=len(body)),
               palette_bytes(colours), body)


def v_header(size, bits, compression, masks, top_down=False):
    header = info_header(WIDTH, -HEIGHT if top_down else HEIGHT, bits, compression, size=size)
    header += struct.pack("<IIII", *masks)  # red, green, blue, alpha
    header += struct.pack("<I", 0x73524742)  # sRGB
    header += b"\0" * 36 + b"\0" * 12  # endpoints, gamma
    if size == 124:
        header += struct.pack("<IIII", 4, 0, 0, 0)
    assert len(header) == size
    return header


def write(name, data):
    with open(os.path.join(out, name), "wb") as f:
        f.write(data)


def main():
    os.makedirs(out, exist_ok=True)
    write("rgb24.bmp", bmp(info_header(WIDTH, HEIGHT, 24), b"", rows(False, rgb24)))
    write("rgb24-topdown.bmp", bmp(info_header(WIDTH, -HEIGHT, 24), b"", rows(True, rgb24)))
    write("pal1.bmp", bmp(info_header(WIDTH, HEIGHT, 1, colours=2), palette_bytes(2), rows(False, lambda y: packed(y, 1))))
    write("pal4.bmp", bmp(info_header(WIDTH, HEIGHT, 4), palette_bytes(16), rows(False, lambda y: packed(y, 4))))
    write("pal8.bmp", bmp(info_header(WIDTH, HEIGHT, 8, colours=16), palette_bytes(16),
                          rows(False, lambda y: packed(y, 8))))
    core = struct.pack("<IHHHH", 12, WIDTH, HEIGHT, 1, 8)
    write("core8.bmp", bmp(core, palette_bytes(16, entry=3) + b"\0" * 3 * 240, rows(False, lambda y: packed(y, 8))))
    write("rgb16-555.bmp", bmp(info_header(WIDTH, HEIGHT, 16), b"", rows(False, rgb555)))
    write("bitfields16-565.bmp", bmp(info_header(WIDTH, HEIGHT, 16, 3), struct.pack("<III", 0xF800, 0x07E0, 0x001F),
                                     rows(False, rgb565)))
    write("v4-rgb32-alpha.bmp", bmp(v_header(108, 32, 0, (0xFF0000, 0xFF00, 0xFF, 0xFF000000)), b"",
                                    rows(False, bgra)))
    write("v5-bitfields32-topdown.bmp",
          bmp(v_header(124, 32, 3, (0xFF, 0xFF00, 0xFF0000, 0xFF000000), top_down=True), b"", rows(True, masked32)))
    write("rle8.bmp", rle_bitmap(False))
    write("rle4.bmp", rle_bitmap(True))
    # A palette of 4 entries where indexes up to 15 are used: the rest show black.
    write("pal8-short-palette.bmp", bmp(info_header(WIDTH, HEIGHT, 8, colours=4), palette_bytes(4),
                                        rows(False, lambda y: packed(y, 8))))

    # Broken files.
    good = bmp(info_header(WIDTH, HEIGHT, 24), b"", rows(False, rgb24))
    write("offset-outside.bmp", good[:10] + struct.pack("<I", 5000) + good[14:])
    write("truncated-rows.bmp", good[:len(good) - 60])
    write("huge-size.bmp", bmp(info_header(100000, 100000, 24), b"", b"\0" * 64))
    write("compression-jpeg.bmp", bmp(info_header(WIDTH, HEIGHT, 24, 4), b"", rows(False, rgb24)))
    # Runs and absolute blocks of 200 pixels in rows of 13, a move far outside the
    # picture, then more runs: nothing may be written outside.
    overflow = bytes([200, 2, 0, 0, 0, 200]) + bytes(range(200)) + bytes([0, 0, 0, 2, 250, 1, 200, 3, 0, 1])
    write("rle8-overflow.bmp", rle_bitmap(False, overflow))
    full = b"".join(rle(y, False) for y in range(HEIGHT - 1, -1, -1))
    write("rle8-truncated.bmp", rle_bitmap(False, full[:len(full) // 2]))
    write("rle8-huge.bmp", rle_bitmap(False, b"\0\1", width=40000, height=40000))

    # JPEG pictures: a plasma of fixed seed, 4:2:0 and 4:4:4.
    def convert(*args):
        subprocess.run(["convert", *args], check=True)

    plasma = ["-seed", "7", "-size", "96x64", "plasma:red-blue"]
    convert(*plasma, "-quality", "90", "-sampling-factor", "2x2", os.path.join(out, "photo-420.jpg"))
    convert(*plasma, "-quality", "90", "-sampling-factor", "1x1", os.path.join(out, "photo-444.jpg"))
    convert(*plasma, "-quality", "90", "-interlace", "JPEG", os.path.join(out, "photo-progressive.jpg"))
    convert(*plasma, "-quality", "90", "-colorspace", "Gray", os.path.join(out, "photo-gray.jpg"))
    convert(*plasma, "-quality", "90", "-colorspace", "CMYK", os.path.join(out, "photo-cmyk.jpg"))
    with open(os.path.join(out, "photo-420.jpg"), "rb") as f:
        jpeg = f.read()
    write("truncated.jpg", jpeg[:len(jpeg) * 2 // 3])
    # The same data under a frame header claiming 65000 x 65000 pixels.
    sof = jpeg.index(b"\xff\xc0")
    write("huge-header.jpg", jpeg[:sof + 5] + struct.pack(">HH", 65000, 65000) + jpeg[sof + 9:])
    write("bitmap-named.jpg", good)


if __name__ == "__main__":
    sys.exit(main())
