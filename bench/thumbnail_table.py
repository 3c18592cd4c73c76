#!/usr/bin/python3
# SPDX-License-Identifier: Apache-2.0
"""findrect --size against vipsthumbnail and sharp, whole processes, as a table.

Pictures: detailed photographs of Debian's mate-backgrounds
(/usr/share/backgrounds/mate/nature, at most 2560 x 1920) scaled by vips to
cover 1920x1080, 4000x3000, 6000x4000 and 8000x6000 (so all but the first are
upscaled: their finest detail is the upscaler's), cut to size and re-encoded
as baseline JPEG quality 90. For each picture and thumbnail size (320x320 and
1080x1350) the three commands run in turn, A B C A B C ..., RUNS times after a
warm-up:
    findrect --size WxH -o OUT.jpg IN                                  (quality 85)
    vipsthumbnail IN -s WxH --smartcrop attention -o OUT.jpg[Q=85]
    node bench/sharp_thumbnails.js W H OUT/ IN   (resize cover, position attention, quality 85)
and the table gives each one's median wall time and findrect's ratio to each
peer, taken pair by pair (a run against the peer's run next to it) and then
the median, which holds when the machine's speed drifts; with peak resident
sizes (the largest single process, from the kernel's count of each run).

Then the folder: FOLDER_PICTURES photos (the same sources at 12 to 24 MP, also
upscaled, some mirrored) made into 320x320 thumbnails:
    findrect --size 320x320 -o 'OUT/{name}.jpg' FOLDER/        (default -j)
    ls FOLDER/*.jpg | xargs -P NPROC vipsthumbnail ...
    node bench/sharp_thumbnails.js 320 320 OUT/ FOLDER/*.jpg   (sharp's default concurrency)
alternated FOLDER_RUNS times; pictures a second and the largest process.

sharp comes from bench/quality/node (bench/quality/node/install runs npm ci
there); without it the sharp columns are left out. The load average is printed
before each part: on a shared machine, quote the ratios.

Usage: bench/thumbnail_table.py [--findrect PATH] [--runs N] [--folder-runs N] [--skip-folder]
                                [--node-modules DIR]
"""
import argparse
import glob
import os
import shutil
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
PHOTOS = "/usr/share/backgrounds/mate/nature"
SIZES = ((1920, 1080, "Wood"), (4000, 3000, "Garden"), (6000, 4000, "LadyBird"), (8000, 6000, "TwoWings"))
FOLDER_SIZES = ((4000, 3000), (4896, 3264), (5184, 3456), (6000, 4000), (4240, 2832), (3000, 4000), (5472, 3648))
FOLDER_PICTURES = 100


def quiet(args):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def make_photo(source, width, height, out, mirror=None):
    if os.path.exists(out):
        return
    big = out + ".v"
    quiet(["vips", "thumbnail", source, big, str(width), "--height", str(height), "--size", "force", "--crop",
           "centre"])
    if mirror:
        flipped = out + ".f.v"
        quiet(["vips", "flip", big, flipped, mirror])
        os.replace(flipped, big)
    quiet(["vips", "copy", big, out + "[Q=90,strip]"])
    os.remove(big)


def paired_ratio(a, b, field=0):
    return statistics.median(x[field] / y[field] for x, y in zip(a, b))


def load():
    return "load average %s" % " ".join(open("/proc/loadavg").read().split()[:3])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--findrect", default=os.path.join(ROOT, "build", "default", "tools", "findrect"))
    parser.add_argument("--runs", type=int, default=11)
    parser.add_argument("--folder-runs", type=int, default=3)
    parser.add_argument("--skip-folder", action="store_true")
    parser.add_argument("--work", default=os.path.join(ROOT, "build", "bench-thumbnails"))
    parser.add_argument("--node-modules", default=os.path.join(HERE, "quality", "node", "node_modules"),
                        help="where sharp is installed (bench/quality/node/install puts it in the default)")
    args = parser.parse_args()
    node_modules = args.node_modules
    have_sharp = shutil.which("node") is not None and os.path.isdir(os.path.join(node_modules, "sharp"))
    env = dict(os.environ, NODE_PATH=node_modules)
    sharp_script = os.path.join(HERE, "sharp_thumbnails.js")
    os.makedirs(args.work, exist_ok=True)
    out = os.path.join("/dev/shm" if os.path.isdir("/dev/shm") else args.work, "findrect-bench-out")
    os.makedirs(out, exist_ok=True)
    if not have_sharp:
        print("sharp not found in %s (run bench/quality/node/install): its columns are left out" % node_modules)

    pictures = []
    for w, h, name in SIZES:
        path = os.path.join(args.work, "%s-%dx%d.jpg" % (name, w, h))
        make_photo(os.path.join(PHOTOS, name + ".jpg"), w, h, path)
        pictures.append(path)

    print("One thumbnail, whole process: median of %d alternated runs; ratios pair by pair, then the median; %s"
          % (args.runs, load()))
    head = "| picture | size | findrect ms | vipsthumbnail ms | sharp ms | / vips | / sharp | peak MB findrect / vips / sharp |"
    print(head)
    print("|---|---|---:|---:|---:|---:|---:|---|")
    for path in pictures:
        for w, h in ((320, 320), (1080, 1350)):
            target = os.path.join(out, "t.jpg")
            commands = [
                lambda: [args.findrect, "--size", "%dx%d" % (w, h), "-o", target, path],
                lambda: ["vipsthumbnail", path, "-s", "%dx%d" % (w, h), "--smartcrop", "attention", "-o",
                         os.path.join(out, "v.jpg[Q=85]")],
            ]
            if have_sharp:
                commands.append(lambda: ["node", sharp_script, str(w), str(h), out, path])
            results = alternate(commands, args.runs, env)
            f, v = results[0], results[1]
            s = results[2] if have_sharp else None
            med = lambda r: statistics.median(x[0] for x in r) * 1000
            peak = lambda r: max(x[2] for x in r) / 1024
            print("| %s | %dx%d | %.0f | %.0f | %s | %.2f | %s | %.0f / %.0f / %s |" % (
                os.path.basename(path).split("-")[1].replace(".jpg", ""), w, h, med(f), med(v),
                "%.0f" % med(s) if s else "-", paired_ratio(f, v), "%.2f" % paired_ratio(f, s) if s else "-",
                peak(f), peak(v), "%.0f" % peak(s) if s else "-"))
    if args.skip_folder:
        return 0

    folder = os.path.join(args.work, "folder")
    os.makedirs(folder, exist_ok=True)
    sources = sorted(glob.glob(os.path.join(PHOTOS, "*.jpg")))
    for i in range(FOLDER_PICTURES):
        w, h = FOLDER_SIZES[i % len(FOLDER_SIZES)]
        mirror = "horizontal" if i % 3 == 1 else "vertical" if i % 3 == 2 else None
        make_photo(sources[i % len(sources)], w, h, os.path.join(folder, "p%03d.jpg" % i), mirror)
    files = sorted(glob.glob(os.path.join(folder, "*.jpg")))
    nproc = os.cpu_count() or 1
    fout = os.path.join(out, "folder")
    os.makedirs(fout, exist_ok=True)
    commands = [
        lambda: [args.findrect, "--size", "320x320", "-o", os.path.join(fout, "{name}.jpg"), folder + "/"],
        lambda: ["sh", "-c", "ls %s/*.jpg | xargs -P %d -I{} vipsthumbnail {} -s 320x320 --smartcrop attention "
                 "-o '%s/%%s.jpg[Q=85]'" % (folder, nproc, fout)],
    ]
    if have_sharp:
        commands.append(lambda: ["node", sharp_script, "320", "320", fout] + files)
    print("\nThe folder: %d photos, %.1f MP on average, 320x320; %d alternated runs; %s" % (
        len(files), statistics.mean(megapixels(f) for f in files), args.folder_runs, load()))
    results = alternate(commands, args.folder_runs, env)
    names = ["findrect (default -j)", "xargs -P %d vipsthumbnail" % nproc, "sharp (default concurrency)"]
    print("| command | pictures/s | CPU s | largest process MB | findrect's throughput / this |")
    print("|---|---:|---:|---:|---:|")
    for name, r in zip(names, results):
        wall = statistics.median(x[0] for x in r)
        print("| %s | %.1f | %.1f | %.0f | %.2f |" % (name, len(files) / wall, statistics.median(x[1] for x in r),
                                                      max(x[2] for x in r) / 1024, paired_ratio(r, results[0])))
    return 0


def megapixels(path):
    w = int(subprocess.run(["vipsheader", "-f", "width", path], capture_output=True, text=True).stdout)
    h = int(subprocess.run(["vipsheader", "-f", "height", path], capture_output=True, text=True).stdout)
    return w * h / 1e6


def alternate(commands, runs, env):
    """Each command in turn, runs times after one warm-up round: lists of (wall s, CPU s of the process and
    the children it waited for, peak KB of the largest of them)."""
    def run(argv):
        start = time.perf_counter()
        child = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
        _, status, usage = os.wait4(child.pid, 0)
        child.returncode = status
        if status != 0:
            raise RuntimeError("failed: " + " ".join(argv))
        return time.perf_counter() - start, usage.ru_utime + usage.ru_stime, usage.ru_maxrss
    for make in commands:
        run(make())
    results = [[] for _ in commands]
    for _ in range(runs):
        for i, make in enumerate(commands):
            results[i].append(run(make()))
    return results


if __name__ == "__main__":
    sys.exit(main())
