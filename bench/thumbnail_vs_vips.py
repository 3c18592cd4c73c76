#!/usr/bin/python3
# SPDX-License-Identifier: Apache-2.0
"""findrect --size against vipsthumbnail --smartcrop attention, whole process.

Makes 451x300, 1920x1080 and 4000x3000 JPEGs from the sample photos (vips
resize, quality 90), then for each runs, alternating, N times:
    findrect --size 320x320 -o /dev/shm/...jpg IN
    vipsthumbnail IN -s 320x320 --smartcrop attention -o /dev/shm/...jpg
and prints the median wall and CPU times side by side (on a shared machine
the CPU time is the steadier figure; vips runs several threads). It then measures the
resampler: findrect's 320x320 thumbnail of its own crop (written as PNG)
against vips' resize of the same crop (vips extract_area + resize, lanczos3),
as PSNR over the RGB samples.

Usage: bench/thumbnail_vs_vips.py [FINDRECT] [RUNS]
"""
import json
import math
import os
import resource
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "..", "tests", "data")
FINDRECT = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "build", "default", "tools", "findrect")
RUNS = int(sys.argv[2]) if len(sys.argv) > 2 else 9


def run(args):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def vips_number(*args):
    return float(subprocess.run(["vips", *args], check=True, capture_output=True, text=True).stdout.split()[0])


def make_inputs(folder):
    inputs = []
    small = os.path.join(folder, "chelsea-451x300.jpg")
    run(["vips", "copy", os.path.join(DATA, "chelsea.png"), small + "[Q=90,strip]"])
    inputs.append(small)
    for name, w, h in (("rocket", 1920, 1080), ("coffee", 4000, 3000)):
        source = os.path.join(DATA, name + (".jpg" if name == "rocket" else ".png"))
        out = os.path.join(folder, "%s-%dx%d.jpg" % (name, w, h))
        # Scaled to cover w x h, then cut to exactly that size.
        big = os.path.join(folder, "big.v")
        width = int(subprocess.run(["vipsheader", "-f", "width", source], capture_output=True, text=True).stdout)
        height = int(subprocess.run(["vipsheader", "-f", "height", source], capture_output=True, text=True).stdout)
        scale = max(w / width, h / height) * 1.0001
        run(["vips", "resize", source, big, str(scale)])
        run(["vips", "extract_area", big, out + "[Q=90,strip]", "0", "0", str(w), str(h)])
        os.remove(big)
        inputs.append(out)
    return inputs


def timed(args):
    """Wall time and CPU time (user + system, all threads) of one process."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    run(args)
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return wall, (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)


def psnr(a, b, folder):
    diff = os.path.join(folder, "diff.v")
    square = os.path.join(folder, "square.v")
    run(["vips", "subtract", a, b, diff])
    run(["vips", "multiply", diff, diff, square])
    mse = vips_number("avg", square)
    return float("inf") if mse == 0 else 10 * math.log10(255 * 255 / mse)


def main():
    with tempfile.TemporaryDirectory(dir="/dev/shm") as folder:
        inputs = make_inputs(folder)
        print("median of %d runs, ms; wall clock, then CPU time (user + system, every thread)" % RUNS)
        print("%-24s %9s %9s %6s   %9s %9s %6s" % ("picture", "findrect", "vips", "ratio", "findrect", "vips", "ratio"))
        for path in inputs:
            f_args = [FINDRECT, "--size", "320x320", "-o", os.path.join(folder, "f.jpg"), path]
            v_args = ["vipsthumbnail", path, "-s", "320x320", "--smartcrop", "attention",
                      "-o", os.path.join(folder, "v.jpg")]
            timed(f_args), timed(v_args)  # warm the page cache
            f_times, v_times = [], []
            for _ in range(RUNS):
                f_times.append(timed(f_args))
                v_times.append(timed(v_args))
            fw, vw = (statistics.median(t[0] for t in ts) * 1000 for ts in (f_times, v_times))
            fc, vc = (statistics.median(t[1] for t in ts) * 1000 for ts in (f_times, v_times))
            print("%-24s %9.1f %9.1f %6.2f   %9.1f %9.1f %6.2f" % (os.path.basename(path), fw, vw, fw / vw, fc, vc,
                                                                 fc / vc))

        print("\nresampler: findrect's 320x320 of its crop vs vips resize (lanczos3) of the same crop")
        for path in inputs:
            line = subprocess.run([FINDRECT, "--json", path], check=True, capture_output=True, text=True).stdout
            crop = json.loads(line)["crops"][0]  # the square, as a 320x320 thumbnail takes it
            x, y, side = crop["x"], crop["y"], crop["width"]
            ours = os.path.join(folder, "ours.png")
            run([FINDRECT, "--size", "320x320", "-o", ours, path])
            cut = os.path.join(folder, "crop.v")
            theirs = os.path.join(folder, "theirs.png")
            run(["vips", "extract_area", path, cut, str(x), str(y), str(side), str(side)])
            run(["vips", "resize", cut, theirs, str(320 / side), "--kernel", "lanczos3"])
            if side < 320:
                print("%-24s crop %d < 320: not resized" % (os.path.basename(path), side))
                continue
            print("%-24s crop %4d -> 320: PSNR %.1f dB" % (os.path.basename(path), side, psnr(ours, theirs, folder)))


if __name__ == "__main__":
    main()
