#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Writes the HEIF files that decode far larger than they declare.

Each is a few kilobytes that would cost gigabytes if decoded before its sizes
were checked; the decoder must refuse them from their boxes. They are
committed (tests/data/bombs and the heif_decode seeds); this script documents
how each was made and rebuilds them from flat pictures that heif-enc
(libheif-examples) and avifenc (libavif-bin) encode:

  ispe-160x107-av1-8192x8192.avif   the picture's ispe says 160 x 107, its AV1
                                    stream is 8192 x 8192
  ispe-160x107-hevc-8192x8192.heic  the same with an HEVC stream
  ispe-8192x64-av1-8192x8192.avif   a long thin declaration: each side within
                                    the declared long side, the area 128
                                    times what is declared
  trailing-bytes-ispe-8192x64.avif  the same with 4 bytes after its last box,
                                    which libheif reads past (found by
                                    fuzz_heif_decode: a reader that gave up
                                    there let the stream be decoded)
  grid-65151x65109-ispe-160x107.heic  a grid whose ispe says 160 x 107 and
                                    whose grid box says 65151 x 65109: 64 x 64
                                    references to one 1024 x 1024 tile
  grid-65151x65109.heic             the same grid, its ispe telling the truth
                                    (over any sensible pixel limit)
  grid-tiles-too-small.heic         a grid of 2 x 2 tiles of 1024 whose grid
                                    box says 4000 x 3000: the tiles do not
                                    cover it

and, to show that sound files still decode, grid-4032x3024-tiles-512.heic: 6 x 8
tiles of 512 that overhang their 4032 x 3024 grid, as cameras write them.
"""
import os
import struct
import subprocess
import sys
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
OUT_DIRS = [os.path.join(HERE, "..", "data", "bombs"), os.path.join(HERE, "corpus", "heif_decode")]


def flat_png(width, height, path):
    """A PNG of one colour: a few hundred bytes a megapixel."""
    z = zlib.compressobj(9)
    row = b"\x00" + bytes([90, 140, 200]) * width
    idat = b"".join(z.compress(row) for _ in range(height)) + z.flush()

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
                chunk(b"IDAT", idat) + chunk(b"IEND", b""))


def boxes(data, start, end):
    """(type, offset, header size, size) of each box in data[start:end]."""
    at = start
    while at + 8 <= end:
        size, kind = struct.unpack(">I4s", data[at:at + 8])
        header = 8
        if size == 1:
            size, header = struct.unpack(">Q", data[at + 8:at + 16])[0], 16
        elif size == 0:
            size = end - at
        yield kind, at, header, size
        at += size


def find(data, path, start=0, end=None):
    """The offset and size of the box at path ("meta/iprp/ipco/ispe")."""
    end = len(data) if end is None else end
    first, _, rest = path.partition("/")
    for kind, at, header, size in boxes(data, start, end):
        if kind == first.encode():
            if not rest:
                return at, header, size
            body = at + header + (4 if kind == b"meta" else 0)  # meta is a full box
            return find(data, rest, body, at + size)
    raise ValueError("no box " + path)


def with_ispe(data, width, height):
    """data with its (one) ispe saying width x height."""
    at, header, _ = find(data, "meta/iprp/ipco/ispe")
    patched = bytearray(data)
    patched[at + header + 4:at + header + 12] = struct.pack(">II", width, height)
    return bytes(patched)


def box(kind, payload):
    return struct.pack(">I4s", 8 + len(payload), kind) + payload


def full_box(kind, version, flags, payload):
    return box(kind, struct.pack(">I", version << 24 | flags) + payload)


def grid_file(tile_heic, rows, columns, width, height, ispe):
    """A HEIC whose primary item is a grid of rows x columns references to the
    one tile of tile_heic, its grid box saying width x height and its ispe
    saying ispe."""
    at, header, size = find(tile_heic, "meta/iprp/ipco/hvcC")
    hvcc = tile_heic[at:at + size]
    at, header, size = find(tile_heic, "meta/iprp/ipco/ispe")
    tile_ispe = tile_heic[at:at + size]
    at, header, size = find(tile_heic, "meta/iprp/ipco/pixi")
    pixi = tile_heic[at:at + size]
    # The tile's coded data: the one extent of its one item.
    at, header, size = find(tile_heic, "meta/iloc")
    body = tile_heic[at + header:at + size]
    assert body[0] == 0 and body[4] == 0x44  # version 0, 4-byte offsets and lengths
    offset, length = struct.unpack(">II", body[12:20])
    tile = tile_heic[offset:offset + length]

    grid = struct.pack(">BBBBHH", 0, 0, rows - 1, columns - 1, width, height)
    ftyp = box(b"ftyp", b"heic" + struct.pack(">I", 0) + b"mif1heic")
    hdlr = full_box(b"hdlr", 0, 0, b"\0\0\0\0pict" + b"\0" * 12 + b"\0")
    pitm = full_box(b"pitm", 0, 0, struct.pack(">H", 1))
    infe_grid = full_box(b"infe", 2, 0, struct.pack(">HH", 1, 0) + b"grid" + b"\0")
    infe_tile = full_box(b"infe", 2, 1, struct.pack(">HH", 2, 0) + b"hvc1" + b"\0")  # hidden
    iinf = full_box(b"iinf", 0, 0, struct.pack(">H", 2) + infe_grid + infe_tile)
    refs = rows * columns
    iref = full_box(b"iref", 0, 0, box(b"dimg", struct.pack(">HH", 1, refs) + struct.pack(">H", 2) * refs))
    idat = box(b"idat", grid)
    grid_ispe = full_box(b"ispe", 0, 0, struct.pack(">II", *ispe))
    ipco = box(b"ipco", hvcc + tile_ispe + grid_ispe + pixi)
    # Properties 1 (hvcC, essential), 2 and 4 for the tile, 3 and 4 for the grid.
    ipma = full_box(b"ipma", 0, 0, struct.pack(">I", 2) + struct.pack(">HB", 1, 2) + bytes([3, 4]) +
                    struct.pack(">HB", 2, 3) + bytes([0x81, 2, 4]))
    iprp = box(b"iprp", ipco + ipma)

    def meta(tile_offset):
        # iloc version 1: the grid in idat (construction method 1), the tile in mdat.
        entries = struct.pack(">HHH", 1, 1, 0) + struct.pack(">HII", 1, 0, len(grid))
        entries += struct.pack(">HHH", 2, 0, 0) + struct.pack(">HII", 1, tile_offset, len(tile))
        iloc = full_box(b"iloc", 1, 0, bytes([0x44, 0x00]) + struct.pack(">H", 2) + entries)
        return full_box(b"meta", 0, 0, hdlr + pitm + iloc + iinf + iref + idat + iprp)

    head = ftyp + meta(0)
    head = ftyp + meta(len(head) + 8)
    return head + box(b"mdat", tile)


def main():
    with tempfile.TemporaryDirectory() as tmp:
        big = os.path.join(tmp, "big.png")
        tile = os.path.join(tmp, "tile.png")
        flat_png(8192, 8192, big)
        flat_png(1024, 1024, tile)
        small_tile = os.path.join(tmp, "small-tile.png")
        flat_png(512, 512, small_tile)
        avif, heic, tile_heic = (os.path.join(tmp, n) for n in ("big.avif", "big.heic", "tile.heic"))
        subprocess.run(["avifenc", "-s", "10", big, avif], check=True, stdout=subprocess.DEVNULL)
        subprocess.run(["heif-enc", "-q", "40", big, "-o", heic], check=True, stdout=subprocess.DEVNULL)
        subprocess.run(["heif-enc", "-q", "40", tile, "-o", tile_heic], check=True, stdout=subprocess.DEVNULL)
        tile_bytes = open(tile_heic, "rb").read()
        small_heic = os.path.join(tmp, "small-tile.heic")
        subprocess.run(["heif-enc", "-q", "40", small_tile, "-o", small_heic], check=True, stdout=subprocess.DEVNULL)
        files = {
            "ispe-160x107-av1-8192x8192.avif": with_ispe(open(avif, "rb").read(), 160, 107),
            "ispe-160x107-hevc-8192x8192.heic": with_ispe(open(heic, "rb").read(), 160, 107),
            "ispe-8192x64-av1-8192x8192.avif": with_ispe(open(avif, "rb").read(), 8192, 64),
            "trailing-bytes-ispe-8192x64.avif": with_ispe(open(avif, "rb").read(), 8192, 64) + b"h\0\0\0",
            "grid-65151x65109-ispe-160x107.heic": grid_file(tile_bytes, 64, 64, 65151, 65109, (160, 107)),
            "grid-65151x65109.heic": grid_file(tile_bytes, 64, 64, 65151, 65109, (65151, 65109)),
            "grid-tiles-too-small.heic": grid_file(tile_bytes, 2, 2, 4000, 3000, (4000, 3000)),
            "grid-4032x3024-tiles-512.heic": grid_file(open(small_heic, "rb").read(), 6, 8, 4032, 3024, (4032, 3024)),
        }
    for folder in OUT_DIRS:
        os.makedirs(folder, exist_ok=True)
        for name, data in files.items():
            prefix = "seed-bomb-" if folder.endswith("heif_decode") else ""
            with open(os.path.join(folder, prefix + name), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    sys.exit(main())
