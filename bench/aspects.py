#!/usr/bin/python3
# SPDX-License-Identifier: Apache-2.0
"""Six ratios against one: the whole findrect process, timed from outside.

Every ratio is only a window search on the one fused map, so asking for
16:9, 4:5, 9:16, 3:2, 2:3 and 1:1 must cost about what asking for 1:1 does
(the target is at most 1.1 times). The script makes a 4000x3000 JPEG and a
451x300 JPEG from sample photos (netpbm), runs the tool with one ratio and
with six in turn (A B A B ...), and prints a Markdown table of the median wall
and CPU times and the median of the pairwise ratios.

    bench/aspects.py TOOL [RUNS]      (RUNS per command and picture, default 15)
"""
import os
import resource
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ONE = "1:1"
SIX = "16:9,4:5,9:16,3:2,2:3,1:1"


def make_jpeg(source, width, height, out):
    ppm = subprocess.run(["pngtopnm", source], capture_output=True, check=True).stdout
    if width:
        ppm = subprocess.run(["pamscale", "-xsize", str(width), "-ysize", str(height)], input=ppm,
                             capture_output=True, check=True).stdout
    with open(out, "wb") as f:
        f.write(subprocess.run(["pnmtojpeg", "--quality=92"], input=ppm, capture_output=True,
                               check=True).stdout)


def timed(args):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    subprocess.run(args, stdout=subprocess.DEVNULL, check=True)
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return wall, cpu


def main():
    if len(sys.argv) < 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    tool = sys.argv[1]
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 15
    with tempfile.TemporaryDirectory() as work:
        pictures = [
            ("4000x3000 JPEG (coffee, upscaled)", os.path.join(work, "big.jpg"),
             os.path.join(ROOT, "tests/data/coffee.png"), 4000, 3000),
            ("451x300 JPEG (chelsea)", os.path.join(work, "small.jpg"),
             os.path.join(ROOT, "tests/data/chelsea.png"), 0, 0),
        ]
        print("| picture | ratios | wall median (ms) | CPU median (ms) | six / one (median of pairs) |")
        print("|---|---|---|---|---|")
        for label, path, source, w, h in pictures:
            make_jpeg(source, w, h, path)
            one = [tool, "--aspect", ONE, "-j", "1", path]
            six = [tool, "--aspect", SIX, "-j", "1", path]
            timed(one), timed(six)  # warm the page cache and the loader
            a, b, ratios = [], [], []
            for _ in range(runs):
                ta = timed(one)
                tb = timed(six)
                a.append(ta)
                b.append(tb)
                ratios.append(tb[0] / ta[0])
            for name, t, ratio in (("1 (1:1)", a, ""), ("6 (" + SIX + ")", b, f"{statistics.median(ratios):.3f}")):
                wall = statistics.median(x[0] for x in t) * 1e3
                cpu = statistics.median(x[1] for x in t) * 1e3
                print(f"| {label} | {name} | {wall:.1f} | {cpu:.1f} | {ratio} |")
    return 0


if __name__ == "__main__":
    sys.exit(main())
