#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Writes the seed inputs of the fuzz targets into corpus/<target>/seed-*.

The seeds are committed; this script documents how each was made and rebuilds
them (it needs cjpeg from libjpeg-turbo-progs for the JPEG seeds). Crash
inputs found by fuzzing are kept beside the seeds as crash-* files and are not
touched here.
"""
import os
import random
import struct
import subprocess
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def write(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "seed-" + name), "wb") as f:
        f.write(data)


def side(n):
    """The selector that fuzz_locate_square_crop maps to a side of n pixels."""
    return n - 1 if n <= 96 else 0x8000 | (n - 1)


def locate_seeds():
    rng = random.Random(1)

    def seed(name, w, h, block, mode, boosts=b"", colours=24, prefix=b"", grey=False):
        head = struct.pack("<HHBBB", side(w), side(h), block - 1, 0xFF, mode)
        body = bytes(rng.randrange(256) for _ in range(3 * colours))
        if grey:
            body = bytes(body[i - i % 3] for i in range(len(body)))
        # The Analysis mode (4) reads its choices from the first colour bytes.
        write("locate_square_crop", name, head + boosts + prefix + body)

    seed("landscape-64x48", 64, 48, 4, 0)
    seed("portrait-48x64", 48, 64, 3, 0)
    seed("square-40x40-analyse", 40, 40, 2, 2, b"\x00")
    seed("tiny-5x3", 5, 3, 1, 0)
    seed("one-pixel-high-90x1", 90, 1, 1, 0)
    seed("reduced-1001x20", 1001, 20, 5, 0)
    seed("empty-reduced-1200x3", 1200, 3, 1, 0)
    seed("reduced-1001x60", 1001, 60, 8, 0, colours=4)
    seed("flat-80x50", 80, 50, 1, 0, colours=1)
    # Two boosts near the picture: one valid, one a pixel too wide.
    boosts = bytes([2]) + b"\x00" + struct.pack("<HHHH", 11, 6, 20, 10)
    boosts += b"\x00" + struct.pack("<HHHH", 1, 1, 72, 10)
    seed("boosts-72x40", 72, 40, 3, 1, boosts)
    # One boost of raw values whose right edge overflows 32 bits.
    raw = bytes([1]) + b"\x01" + struct.pack("<iiii", 2147483600, 0, 100, 5)
    seed("boost-overflow-60x30", 60, 30, 2, 3, raw)
    seed("analyse-90x60", 90, 60, 4, 2, b"\x00")
    # The Analysis: RGB rows through the row reader, a 6:4 crop.
    seed("api-rgb-rows-1001x30", 1001, 30, 8, 4, b"\x00", prefix=bytes([0x81, 5, 3]))
    # BGRA with 3 bytes of row padding; weights 4.5 and 1; a 3:9 crop.
    seed("api-bgra-padded-boosts-72x40", 72, 40, 3, 5, boosts, prefix=bytes([0x0F, 200, 10, 2, 8]))
    # Grey bytes, one byte of padding (the first colour is grey too).
    seed("api-grey-1001x60", 1001, 60, 8, 4, b"\x00", prefix=bytes([0x40, 0x40, 0x40]), grey=True)
    # A weight that is not a number: refused.
    seed("api-nan-weight-72x40", 72, 40, 3, 5, boosts, prefix=bytes([0x01, 255, 10]))


def draw_seeds():
    def near(name, w, h, x, y, rw, rh, mode=0):
        data = bytes([w - 1, h - 1, mode, x + 3, y + 3, rw + 2, rh + 2])
        write("draw_salient_rect", name, data + bytes(range(0, 256, 7)))

    def raw(name, w, h, x, y, rw, rh):
        data = bytes([w - 1, h - 1, 1]) + struct.pack("<iiii", x, y, rw, rh)
        write("draw_salient_rect", name, data + bytes(range(0, 256, 11)))

    near("5x5-at-origin", 8, 8, 0, 0, 5, 5)
    near("10x6", 16, 10, 3, 2, 10, 6)
    near("4x4-filled", 6, 6, 1, 1, 4, 4)
    near("width-0", 6, 6, 1, 1, 0, 4)
    near("whole-picture-with-red", 12, 9, 0, 0, 12, 9, mode=2)
    near("hanging-left", 10, 10, -3, 2, 6, 5)
    near("low-3-rows", 10, 10, 2, 2, 5, 3)
    raw("x-plus-w-overflows", 20, 20, 2147483647, 0, 10, 10)
    raw("huge-negative", 20, 20, -2147483648, -2147483648, 2147483647, 2147483647)
    raw("index-beyond-32-bits", 48, 48, 0, 40, 48, 2147483647)


def png(width, height, colour_type, bit_depth, rows, interlace=0, extra=b""):
    def chunk(kind, body):
        crc = zlib.crc32(kind + body) & 0xFFFFFFFF
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", crc)

    ihdr = struct.pack(">IIBBBBB", width, height, bit_depth, colour_type, 0, 0, interlace)
    raw = b"".join(b"\x00" + r for r in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + extra +
            chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def exif_app1(orientation):
    tiff = b"MM\x00\x2a" + struct.pack(">I", 8)
    tiff += struct.pack(">H", 1) + struct.pack(">HHIHH", 0x0112, 3, 1, orientation, 0)
    tiff += struct.pack(">I", 0)
    body = b"Exif\x00\x00" + tiff
    return b"\xff\xe1" + struct.pack(">H", len(body) + 2) + body


def decode_seeds():
    rng = random.Random(2)
    w, h = 12, 8
    rgb = bytes(rng.randrange(256) for _ in range(w * h * 3))
    ppm = b"P6\n%d %d\n255\n" % (w, h) + rgb

    def cjpeg(*args):
        return subprocess.run(["cjpeg", *args], input=ppm, stdout=subprocess.PIPE, check=True).stdout

    baseline = cjpeg("-quality", "80")
    write("image_decode", "baseline.jpg", baseline)
    write("image_decode", "progressive.jpg", cjpeg("-progressive"))
    write("image_decode", "grey.jpg", cjpeg("-grayscale"))
    for o in (3, 6, 8):
        write("image_decode", "exif-orientation-%d.jpg" % o, baseline[:2] + exif_app1(o) + baseline[2:])
    write("image_decode", "truncated.jpg", baseline[: len(baseline) // 2])
    sof = baseline.index(b"\xff\xc0")
    huge = baseline[: sof + 5] + struct.pack(">HH", 60000, 60000) + baseline[sof + 9:]
    write("image_decode", "huge-header.jpg", huge)

    rows = [rgb[3 * w * r: 3 * w * (r + 1)] for r in range(h)]
    write("image_decode", "rgb8.png", png(w, h, 2, 8, rows))
    rgba = [bytes(b for i in range(w) for b in r[3 * i: 3 * i + 3] + b"\x80") for r in rows]
    write("image_decode", "rgba8.png", png(w, h, 6, 8, rgba))
    grey16 = [bytes(rng.randrange(256) for _ in range(2 * w)) for _ in range(h)]
    write("image_decode", "grey16.png", png(w, h, 0, 16, grey16))
    plte = b"PLTE"
    palette = bytes(rng.randrange(256) for _ in range(12))
    crc = zlib.crc32(plte + palette) & 0xFFFFFFFF
    plte_chunk = struct.pack(">I", len(palette)) + plte + palette + struct.pack(">I", crc)
    indexed = [bytes([(r * 16 + c) & 0x33 for c in range(w // 2)]) for r in range(h)]
    write("image_decode", "palette2.png", png(w, h, 3, 2, indexed, extra=plte_chunk))
    write("image_decode", "interlaced.png", png(w, h, 2, 8, rows, interlace=1))
    write("image_decode", "huge-header.png", png(100000, 100000, 2, 8, rows))
    write("image_decode", "empty", b"")
    write("image_decode", "text", b"not a picture\n")


if __name__ == "__main__":
    locate_seeds()
    draw_seeds()
    decode_seeds()
