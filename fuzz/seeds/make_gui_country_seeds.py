#!/usr/bin/env python3
"""Writes the seeds of fuzz_gui_country: the over image's frame (eight int32),
the map's size (two uint16) and the picture beside the country file.

gui_country/shape      a 16 x 16 RGBA png, opaque (alpha 65) left of x 8 and
                       above y 8, the frame 8 x 8 at (4, 2) on a 1024 x 768 map
gui_country/clear      the same picture with every alpha at 64: a whole mask
                       in which nothing can be hit
gui_country/small      a 6 x 6 picture, too small for the frame
gui_country/damaged    the shape's png with its signature's first byte flipped
gui_country/far        the shape with offsets of -2^31 and 2^31 - 1 on a
                       300 x 200 map
gui_country/empty      a frame of 0 x 8 and no picture bytes at all
"""
import os
import struct
import sys
import zlib


def frame(width, height, sx, sy, sw, sh, ox, oy, map_w=1024, map_h=768):
    return struct.pack("<8i", width, height, sx, sy, sw, sh, ox, oy) + struct.pack("<2H", map_w, map_h)


def png(w, h, alpha):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    rows = b"".join(b"\x00" + b"".join(bytes((255, 255, 255, alpha(x, y))) for x in range(w)) for y in range(h))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def shape(x, y):
    return 0 if y >= 8 else (65 if x < 8 else 64)


def main(folder):
    os.makedirs(folder, exist_ok=True)
    good = png(16, 16, shape)
    damaged = bytes([good[0] ^ 1]) + good[1:]
    seeds = {
        "shape": frame(10, 10, 4, 2, 8, 8, 1, 1) + good,
        "clear": frame(10, 10, 4, 2, 8, 8, 1, 1) + png(16, 16, lambda x, y: 64),
        "small": frame(10, 10, 4, 2, 8, 8, 1, 1) + png(6, 6, shape),
        "damaged": frame(10, 10, 4, 2, 8, 8, 1, 1) + damaged,
        "far": frame(10, 10, 4, 2, 8, 8, -2**31, 2**31 - 1, 300, 200) + good,
        "empty": frame(10, 10, 4, 2, 0, 8, 1, 1),
    }
    for name, data in seeds.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "gui_country"))
