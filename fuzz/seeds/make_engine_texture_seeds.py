#!/usr/bin/env python3
"""Writes the seeds of the texture and image fuzzer (engine_texture/).

Small images of every kind the loaders meet: PNG in RGBA, grey, 16-bit grey
and paletted form, an uncompressed, a run-length and a colour-mapped TGA, a
24-bit BMP, a JPEG (made by ffmpeg when it is installed), a 16-bit PGM and
the raw 32-bit heightmap form ("VHGT", width, height, bytes per value,
values). Each is a few pixels, so mutations reach the headers and the pixel
data alike. Also kept: the 13 bytes of a 16-bit grey PNM with one byte of
pixels, on which the image library once read past its own buffer, and a
91-byte PNG whose data chunk declares 637 MB, for which it grew its buffer
before reading a byte; an interlaced PNG; a PNG whose last row has a filter
that does not exist; a 1 x 1 PNG whose data inflates to 8 MB; a 16-bit
PGM cut to half its data; a JPEG whose code table has more codes than a
table may, one with such a table after its scan, and one whose EXIF block
holds the bytes of a table that is none. undefined_table.jpg, a JPEG whose scan names a code table it never
defined (on which the image library indexed its arrays by memory it never
wrote), was found by the fuzzer and is kept as it was found; this script does
not write it.
"""
import os
import shutil
import struct
import subprocess
import tempfile
import zlib


def png(width, height, colour_type, depth, rows, palette=None, filters=None, interlace=0, raw=None):
    """Rows of samples, each filtered with 0 unless `filters` gives its filter
    byte; `raw` is the whole of the data to compress instead."""
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    if raw is None:
        raw = b"".join(bytes([filters[i] if filters else 0]) + row for i, row in enumerate(rows))
    header = struct.pack(">IIBBBBB", width, height, depth, colour_type, 0, 0, interlace)
    out = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
    if palette:
        out += chunk(b"PLTE", palette)
    return out + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b"")


def adam7(width, height, pixel_bytes, pixels):
    """The seven passes of an interlaced image, each row with filter 0."""
    raw = b""
    for x0, y0, dx, dy in ((0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2),
                           (0, 1, 1, 2)):
        for y in range(y0, height, dy):
            row = b"".join(pixels[(y * width + x) * pixel_bytes:(y * width + x + 1) * pixel_bytes]
                           for x in range(x0, width, dx))
            if row:
                raw += b"\x00" + row
    return raw


def tga(width, height, pixels, rle):
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 10 if rle else 2, 0, 0, 0, 0, 0, width, height, 32, 8)
    if not rle:
        return header + pixels
    body = b""
    for i in range(0, len(pixels), 4 * width):
        row = pixels[i:i + 4 * width]
        body += bytes([0x80 | (width - 1)]) + row[:4]  # one run per row
    return header + body


def tga_mapped(width, height, indices, palette):
    """Colour-mapped, uncompressed: 8-bit indices into 24-bit entries."""
    header = struct.pack("<BBBHHBHHHHBB", 0, 1, 1, 0, len(palette) // 3, 24, 0, 0, width, height, 8, 0)
    return header + palette + indices


def jpeg(width, height):
    """A small test picture as baseline JPEG, or None without ffmpeg."""
    if not shutil.which("ffmpeg"):
        return None
    with tempfile.TemporaryDirectory() as folder:
        out = os.path.join(folder, "seed.jpg")
        subprocess.run(["ffmpeg", "-loglevel", "error", "-f", "lavfi", "-i",
                        f"testsrc=size={width}x{height}:rate=1", "-frames:v", "1", "-q:v", "8", out], check=True)
        with open(out, "rb") as f:
            return f.read()


def bmp(width, height):
    stride = (width * 3 + 3) & ~3
    pixels = b"".join(bytes((x * 60, y * 60, 128)) for y in range(height) for x in range(width))
    rows = b"".join(pixels[y * width * 3:(y + 1) * width * 3].ljust(stride, b"\0") for y in range(height))
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(rows), 2835, 2835, 0, 0)
    return b"BM" + struct.pack("<IHHI", 14 + len(info) + len(rows), 0, 0, 14 + len(info)) + info + rows


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    folder = os.path.join(here, "engine_texture")
    os.makedirs(folder, exist_ok=True)
    rgba = [b"".join(bytes((x * 80, y * 80, 200, 255 - x * 40)) for x in range(3)) for y in range(2)]
    grey = [bytes(x * 60 + y for x in range(4)) for y in range(3)]
    grey16 = [b"".join(struct.pack(">H", x * 16000 + y) for x in range(3)) for y in range(2)]
    indexed = [bytes([0, 1, 2, 1]), bytes([2, 1, 0, 0])]
    seeds = {
        "rgba.png": png(3, 2, 6, 8, rgba),
        "grey.png": png(4, 3, 0, 8, grey),
        "grey16.png": png(3, 2, 0, 16, grey16),
        "indexed.png": png(4, 2, 3, 8, indexed, palette=bytes([255, 0, 0, 0, 255, 0, 0, 0, 255])),
        "plain.tga": tga(2, 2, bytes(range(16)), False),
        "runs.tga": tga(3, 2, bytes(range(24)), True),
        "colour.bmp": bmp(3, 2),
        "grey16.pgm": b"P5 3 2 65535\n" + b"".join(struct.pack(">H", v * 9000) for v in range(6)),
        "heights.vhgt": b"VHGT" + struct.pack("<III", 3, 2, 4) + struct.pack("<6I", 0, 1, 65536, 1 << 24, 7, 0xFFFFFFFF),
        "mapped.tga": tga_mapped(3, 2, bytes([0, 1, 2, 2, 1, 0]), bytes([255, 0, 0, 0, 255, 0, 0, 0, 255])),
        "pnm_overread.pgm": b"P56 3620\n555i",
        "chunk_beyond_end.png": bytes.fromhex(
            "89504e470d0a1a0a0000000d4948445200000004000000030800000000919ff11a26000017494441"
            "54789c6360b0a9d8c2c0685bb99581c9ae6afffffffffffffbffffffff1b001c610445e0ff6289ff"
            "ffffff49454e44ae426082"),
    }
    rgb9 = bytes((x * 20 + y) & 255 for y in range(9) for x in range(9 * 3))
    seeds["interlaced.png"] = png(9, 9, 2, 8, None, interlace=1, raw=adam7(9, 9, 3, rgb9))
    seeds["bad_last_filter.png"] = png(3, 2, 6, 8, rgba, filters=[1, 7])
    seeds["inflates_to_8mb.png"] = png(1, 1, 6, 8, None, raw=bytes(8 << 20))
    seeds["half16.pgm"] = b"P5 3 2 65535\n" + bytes(6)
    photo = jpeg(16, 8)
    if photo:
        seeds["photo.jpg"] = photo
        # Its first code table claiming 510 more codes than a table may have,
        # which the image library wrote past its arrays.
        at = photo.index(b"\xff\xc4") + 5
        seeds["overfull_table.jpg"] = photo[:at + 14] + b"\xff\xff" + photo[at + 16:]
        # An EXIF block holding the bytes of a code table's marker and an
        # over-full table after them: no table, and the photo loads.
        lookalike = b"\xff\xc4\x00\x13\x00" + b"\xff" * 16
        exif = b"Exif\0\0" + lookalike
        seeds["exif_lookalike.jpg"] = photo[:2] + b"\xff\xe1" + struct.pack(">H", len(exif) + 2) + exif + photo[2:]
        # An over-full table after the scan, where a progressive file keeps
        # its tables and the library reads them.
        table = bytes([0x10]) + bytes(14) + bytes([255, 255]) + bytes(510)
        seeds["table_after_scan.jpg"] = (photo[:-2] + b"\xff\xc4" + struct.pack(">H", len(table) + 2) + table +
                                         photo[-2:])
    for name, data in seeds.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
