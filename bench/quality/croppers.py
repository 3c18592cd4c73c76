# SPDX-License-Identifier: Apache-2.0
"""Each cropper asked for the largest crop of every ratio of every picture: libFindRect through its tool, the peers.

A crop is [x, y, w, h] in the picture's pixels. The peers are handed the largest crop's size; libFindRect works
it out itself (its own rounding to its working step), and its crop is scored as it is.
"""
import json
import os
import subprocess
import tempfile
from concurrent.futures import ThreadPoolExecutor

import numpy as np
from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
RATIOS = ["16:9", "4:5", "9:16", "3:2", "2:3", "1:1"]


def largest_crop(width, height, ratio):
    """Size of the largest crop of ratio "a:b", or None when the ratio is the picture's own (no choice)."""
    a, b = (int(v) for v in ratio.split(":"))
    if width * b == height * a:
        return None
    if width * b > height * a:
        return (height * a) // b, height
    return width, (width * b) // a


def crops_asked(picture):
    out = []
    for ratio in RATIOS:
        size = largest_crop(picture["width"], picture["height"], ratio)
        if size:
            out.append((ratio, size[0], size[1]))
    return out


def centre(pictures, paths, jobs):
    results = {}
    for p in pictures:
        results[p["name"]] = {r: [(p["width"] - w) // 2, (p["height"] - h) // 2, w, h] for r, w, h in crops_asked(p)}
    return results


def best_possible(pictures, paths, jobs):
    """The largest crop placed to keep as much of the object's box as it can: the ceiling of every cropper."""
    results = {}
    for p in pictures:
        bx, by, bw, bh = p["box"]
        found = {}
        for r, w, h in crops_asked(p):
            x = min(max(0, bx + bw // 2 - w // 2), p["width"] - w)
            y = min(max(0, by + bh // 2 - h // 2), p["height"] - h)
            found[r] = [x, y, w, h]
        results[p["name"]] = found
    return results


def profile(gray, along_x):
    return gray.sum(axis=0 if along_x else 1, dtype=np.int64)


def locate(whole, part, along_x):
    """Offset of the extracted part in the picture, by the column (or row) sums of both; exact extracts give 0."""
    a, b = profile(whole, along_x), profile(part, along_x)
    n = len(b)
    windows = np.lib.stride_tricks.sliding_window_view(a, n)
    cost = np.abs(windows - b).sum(axis=1)
    best = int(np.argmin(cost))
    if cost[best] > 2 * n * whole.shape[0 if along_x else 1]:  # more than a grey level or two a pixel off
        raise RuntimeError("the crop is not an extract of the picture (cost %d)" % cost[best])
    return best


def vips_one(job):
    path, crops, interesting = job
    whole = np.asarray(Image.open(path).convert("L"), dtype=np.int64)
    h_total, w_total = whole.shape
    out = {}
    with tempfile.TemporaryDirectory(dir="/dev/shm" if os.path.isdir("/dev/shm") else None) as tmp:
        target = os.path.join(tmp, "crop.ppm")
        for ratio, w, h in crops:
            subprocess.run(["vips", "smartcrop", path, target, str(w), str(h),
                            "--interesting", interesting], check=True, stdout=subprocess.DEVNULL)
            part = np.asarray(Image.open(target).convert("L"), dtype=np.int64)
            along_x = h == h_total
            offset = locate(whole, part, along_x)
            out[ratio] = [offset, 0, w, h] if along_x else [0, offset, w, h]
    return out


def vips(interesting):
    def run(pictures, paths, jobs):
        work = [(paths[p["name"]], crops_asked(p), interesting) for p in pictures]
        with ThreadPoolExecutor(jobs) as pool:
            found = list(pool.map(vips_one, work))
        return {p["name"]: r for p, r in zip(pictures, found)}
    return run


def node_peers(pictures, paths, jobs):
    subprocess.run([os.path.join(HERE, "node", "install")], check=True, stdout=subprocess.DEVNULL)
    with tempfile.NamedTemporaryFile("w", suffix=".json", delete=False) as f:
        json.dump([{"file": paths[p["name"]], "crops": crops_asked(p)} for p in pictures], f)
        listing = f.name
    try:
        env = dict(os.environ, UV_THREADPOOL_SIZE=str(max(4, jobs)))
        out = subprocess.run(["node", os.path.join(HERE, "node", "peers.js"), listing, str(jobs)],
                             check=True, capture_output=True, text=True, env=env).stdout
    finally:
        os.unlink(listing)
    by_file = {}
    for line in out.splitlines():
        r = json.loads(line)
        by_file[r["file"]] = r
    names = {paths[p["name"]]: p["name"] for p in pictures}
    sharp = {names[f]: r["sharp"] for f, r in by_file.items()}
    smart = {names[f]: r["smartcrop"] for f, r in by_file.items()}
    return sharp, smart


def tool_accepts_model(tool):
    text = subprocess.run([tool, "--help"], capture_output=True, text=True).stdout
    return "--model" in text


def findrect(tool, pictures, paths, jobs, model=None, saliency_dir=None):
    """The tool once over every picture (its own -j), six ratios from one analysis each."""
    args = [tool, "--json", "--aspect", ",".join(RATIOS), "-j", str(jobs)]
    if model:
        args += ["--model", model]
    if saliency_dir:
        os.makedirs(saliency_dir, exist_ok=True)
        args += ["--saliency", os.path.join(saliency_dir, "{name}.png")]
    args += [paths[p["name"]] for p in pictures]
    run = subprocess.run(args, capture_output=True, text=True)
    if run.returncode not in (0, 1):
        raise SystemExit("findrect failed (%d): %s" % (run.returncode, run.stderr.strip()))
    names = {paths[p["name"]]: p["name"] for p in pictures}
    results, models = {}, set()
    for line in run.stdout.splitlines():
        r = json.loads(line)
        if "crops" not in r:
            continue
        if "model" in r:
            models.add(r["model"])
        results[names[r["file"]]] = {c["aspect"]: [c["x"], c["y"], c["width"], c["height"]] for c in r["crops"]}
    missing = [p["name"] for p in pictures if p["name"] not in results]
    if missing:
        raise SystemExit("findrect gave no crop for %d pictures (%s...): %s"
                         % (len(missing), ", ".join(missing[:3]), run.stderr.strip()[:500]))
    return results, models
