#!/usr/bin/python3
# SPDX-License-Identifier: Apache-2.0
"""How close findrect's thumbnails come to the exact Lanczos of their crop.

For each test picture and size, findrect --size makes the thumbnail and names
its crop (--json); the reference is a Lanczos-3 (three lobes, widened by the
scale) of that crop's full-resolution pixels alone, in double precision,
weights renormalised at the crop's edges, rounded to bytes. PSNR over the RGB
samples is printed for findrect's thumbnail and, for comparison, for
vipsthumbnail's of the same crop (cut out losslessly first, so vips resamples
exactly those pixels). The pictures: a zone plate whose frequency reaches the
Nyquist limit at the corners (the hardest case for a reduced copy: every
frequency at full contrast) and photographs from Debian's mate-backgrounds
(upscaled by vips where smaller than asked, said in the table).

Exits 1 when a findrect figure is below the threshold (default 45 dB).

Usage: bench/thumbnail_quality.py [FINDRECT] [--threshold DB]
Needs python3-numpy, python3-pil and libvips-tools.
"""
import json
import math
import os
import subprocess
import sys
import tempfile

import numpy as np
from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
PHOTOS = "/usr/share/backgrounds/mate/nature"
SIZES = ((320, 320), (1080, 1350), (200, 120))


def lanczos(x):
    x = np.asarray(x, dtype=np.float64)
    return np.where(np.abs(x) < 3, np.sinc(x) * np.sinc(x / 3), 0.0)


def weights(length, out):
    """out x length: output i from input pixels 0..length-1 of the crop."""
    scale = length / out
    stretch = max(scale, 1.0)
    centres = (np.arange(out) + 0.5) * scale
    pixels = np.arange(length) + 0.5
    w = lanczos((pixels[None, :] - centres[:, None]) / stretch)
    return w / w.sum(axis=1, keepdims=True)


def reference(crop, width, height):
    wy = weights(crop.shape[0], height)
    wx = weights(crop.shape[1], width)
    out = np.einsum("ij,jkc->ikc", wy, crop.astype(np.float64))
    out = np.einsum("kj,ijc->ikc", wx, out)
    return np.clip(np.round(out), 0, 255)


def psnr(a, b):
    mse = np.mean((a.astype(np.float64) - b.astype(np.float64)) ** 2)
    return float("inf") if mse == 0 else 10 * math.log10(255 * 255 / mse)


def rgb(path):
    return np.asarray(Image.open(path).convert("RGB"))


def zone_plate(width, height):
    y, x = np.mgrid[0:height, 0:width].astype(np.float64)
    r2 = (x - width / 2) ** 2 + (y - height / 2) ** 2
    # The local frequency k r / pi cycles a pixel reaches 0.5 at the corners.
    k = math.pi * 0.5 / math.sqrt((width / 2) ** 2 + (height / 2) ** 2)
    v = np.round(127.5 + 127.5 * np.cos(k * r2)).astype(np.uint8)
    return np.repeat(v[:, :, None], 3, axis=2)


def photo(name, width, height, folder):
    """A photo scaled to cover width x height, cut to it; PNG, so lossless."""
    source = os.path.join(PHOTOS, name)
    sw, sh = Image.open(source).size
    scale = max(width / sw, height / sh)
    out = os.path.join(folder, "%s-%dx%d.png" % (os.path.splitext(name)[0], width, height))
    big = os.path.join(folder, "big.v")
    subprocess.run(["vips", "resize", source, big, "%.6f" % (scale * 1.0001)], check=True)
    subprocess.run(["vips", "extract_area", big, out, "0", "0", str(width), str(height)], check=True)
    os.remove(big)
    return out, scale > 1


def measure(findrect, path, folder):
    rows = []
    full = rgb(path)
    # One size a run: the reduced copy serves the smallest factor asked.
    thumbnails = []
    for size in SIZES:
        line = subprocess.run([findrect, "--json", "--size", "%dx%d" % size, "-o",
                               os.path.join(folder, "t-{size}.png"), path],
                              check=True, capture_output=True, text=True).stdout
        thumbnails += json.loads(line)["thumbnails"]
    for t in thumbnails:
        c = t["crop"]
        w, h = t["width"], t["height"]
        crop = full[c["y"]:c["y"] + c["height"], c["x"]:c["x"] + c["width"]]
        ref = reference(crop, w, h)
        ours = rgb(t["file"])
        cut = os.path.join(folder, "crop.png")
        Image.fromarray(crop).save(cut)
        theirs = os.path.join(folder, "vips.png")
        subprocess.run(["vipsthumbnail", cut, "-s", "%dx%d!" % (w, h), "-o", theirs], check=True)
        rows.append((t["size"], "%dx%d" % (c["width"], c["height"]), psnr(ours, ref), psnr(rgb(theirs), ref)))
    return rows


def main():
    args = sys.argv[1:]
    threshold = 45.0
    if "--threshold" in args:
        i = args.index("--threshold")
        threshold = float(args[i + 1])
        del args[i:i + 2]
    findrect = args[0] if args else os.path.join(HERE, "..", "build", "default", "tools", "findrect")
    worst = float("inf")
    with tempfile.TemporaryDirectory() as folder:
        pictures = []
        zp = os.path.join(folder, "zoneplate-4000x3000.png")
        Image.fromarray(zone_plate(4000, 3000)).save(zp)
        pictures.append((zp, "zone plate to Nyquist"))
        for name, w, h in (("Garden.jpg", 4000, 3000), ("LadyBird.jpg", 6000, 4000), ("Wood.jpg", 1920, 1080)):
            path, up = photo(name, w, h, folder)
            pictures.append((path, "photo, upscaled" if up else "photo"))
        print("PSNR (dB) against the exact Lanczos-3 of each thumbnail's crop")
        print("%-28s %-22s %-10s %-10s %9s %9s" % ("picture", "kind", "size", "crop", "findrect", "vips"))
        for path, kind in pictures:
            for size, crop, ours, theirs in measure(findrect, path, folder):
                worst = min(worst, ours)
                print("%-28s %-22s %-10s %-10s %9.1f %9.1f" % (os.path.basename(path), kind, size, crop, ours, theirs))
    print("lowest findrect figure %.1f dB (threshold %.1f)" % (worst, threshold))
    return 0 if worst >= threshold else 1


if __name__ == "__main__":
    sys.exit(main())
