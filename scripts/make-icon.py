#!/usr/bin/env python3
"""Draws Tolvex's icon (a framed landscape: sky, sun, hills) into res/Tolvex.ico."""
import struct
import sys


def pixel(x, y, size):
    u, v = x / size, y / size  # v grows downward
    if u < 0.06 or u > 0.94 or v < 0.12 or v > 0.88:
        return None  # transparent margin
    if u < 0.14 or u > 0.86 or v < 0.2 or v > 0.8:
        return (0xF0, 0xF0, 0xF0)  # the frame
    if (u - 0.68) ** 2 + (v - 0.38) ** 2 < 0.012:
        return (0xFF, 0xD0, 0x30)  # the sun
    hill = 0.62 + 0.12 * ((u - 0.35) ** 2) * 4
    if v > hill:
        return (0x3C, 0xA0, 0x48)
    return (0x40, 0x78, 0xD0)  # sky


def image(size):
    rows = []
    for y in reversed(range(size)):  # bottom-up
        row = b""
        for x in range(size):
            colour = pixel(x + 0.5, y + 0.5, size)
            row += struct.pack("BBBB", colour[2], colour[1], colour[0], 255) if colour else b"\0\0\0\0"
        rows.append(row)
    mask_row = b"\0" * (((size + 31) // 32) * 4)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    return header + b"".join(rows) + mask_row * size


def main(path):
    sizes = [48, 32, 16]
    images = [image(s) for s in sizes]
    out = struct.pack("<HHH", 0, 1, len(sizes))
    offset = 6 + 16 * len(sizes)
    for size, data in zip(sizes, images):
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    with open(path, "wb") as f:
        f.write(out + b"".join(images))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "res/Tolvex.ico")
