#!/usr/bin/env python3
"""Writes the seeds of the world fuzzers.

world_bitmap/runs            a 4 x 4 RGBA bitmap in the archive form: header,
                             compressed flag, a literal run and a repeat run
world_terrain_file/small     a whole terrain file: version, configuration,
                             heights, models, tiles, one painted cluster and
                             the placed-object slots
world_terrain_stream/small   the same terrain, for the load-and-tick fuzzer

The terrain is 9 x 9 samples over 800 x 800 units, 2 quads per tile, one
cluster of 4 x 4 tiles; the heights rise from 0 to 100 across it and the
water stands at 30, so part of it is sea.
"""
import os
import struct


def i32(*values):
    return b"".join(struct.pack("<i", v) for v in values)


def f32(*values):
    return b"".join(struct.pack("<f", v) for v in values)


def text(s):
    data = s.encode("ascii")
    return i32(len(data)) + data


def chunk(name, payload):
    ident = (ord(name[0]) << 24) | (ord(name[1]) << 16) | (ord(name[2]) << 8) | ord(name[3])
    return struct.pack("<II", ident, len(payload)) + payload


def bitmap(width, height, runs):
    """Header, compressed flag and the runs: (code, words) pairs."""
    out = struct.pack("<HHBB", width, height, 4, 0) + b"\x01"
    for code, words in runs:
        out += i32(code) + b"".join(words)
    return out


def configuration():
    out = i32(3)                      # leading value
    out += i32(4, 4)                  # tiles per cluster
    out += i32(2, 2)                  # quads per tile
    out += f32(2.0, 2.0)              # ground texture scale
    out += f32(0, 0, 0) + i32(0)      # bounds minimum, reserved
    out += f32(800, 800, 100) + i32(0)
    out += f32(30.0)                  # water level
    out += text("")                   # heightmap file: the heights follow
    out += i32(9, 9)                  # heightfield size
    out += b"\x01"                    # sun glare
    out += f32(0.3, 0.3, -0.4)        # sun direction
    for face in ("front", "back", "left", "right", "top", ""):
        out += text("sky\\" + face + ".tex" if face else "")
    for i in range(16):
        out += text("overlays\\layer%d.tex" % i if i < 3 else "")
    out += bytes([180, 220, 255, 255])  # fog colour
    out += f32(5000.0, 20000.0, 16000.0)
    out += i32(1, 1)                  # clusters
    out += f32(800.0, 800.0)          # cluster width, depth
    return out


def terrain():
    heights = [x / 8.0 for _ in range(9) for x in range(9)]
    tiles = bytearray(16 * 2)
    tiles[5 * 2] = 1                  # one hidden tile
    tiles[6 * 2 + 1] = 2              # one tile naming the third layer
    sand = struct.pack("<BBBB", 0, 0, 0, 255)
    rock = struct.pack("<BBBB", 255, 255, 255, 0)
    grass = struct.pack("<BBBB", 0, 0, 0, 0)
    colour_map = bitmap(256, 256, [(-2, [sand, rock]), (65534, [grass])])
    return b"".join([
        chunk("VERS", i32(1)),
        chunk("CONF", configuration()),
        chunk("HVAL", i32(9, 9) + f32(*heights)),
        chunk("SMOD", i32(0)),
        chunk("TILE", bytes(tiles)),
        chunk("CLST", b"\x01" + colour_map + i32(0, 1, 2)),
        chunk("DECO", i32(2, -1, -1)),
    ])


def write(folder, name, data):
    here = os.path.dirname(os.path.abspath(__file__))
    os.makedirs(os.path.join(here, folder), exist_ok=True)
    with open(os.path.join(here, folder, name), "wb") as f:
        f.write(data)


def main():
    a, b, c = (struct.pack("<I", v) for v in (0x11223344, 0x55667788, 0x99AABBCC))
    write("world_bitmap", "runs", bitmap(4, 4, [(-3, [a, b, c]), (13, [a])]))
    write("world_terrain_file", "small", terrain())
    write("world_terrain_stream", "small", terrain())


if __name__ == "__main__":
    main()
