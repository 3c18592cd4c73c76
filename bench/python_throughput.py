#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Crops per second for a folder of 1920x1080 JPEGs: the findrect tool with -j N, the
Python package on a thread pool of N, and findrect.distributed on a LocalCluster of N
worker processes; then 1 against 4 threads of the Python package.

    build/python-venv/bin/python bench/python_throughput.py [--pictures 1000] [-j 6]

Run scripts/python-test first (it makes build/python-venv). The pictures are made
once, from the sample photos, under build/bench-1080p/.
"""

from __future__ import annotations

import argparse
import json
import os
import subprocess
import sys
import time
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

import numpy as np
from PIL import Image

ROOT = Path(__file__).resolve().parents[1]


def make_pictures(folder: Path, count: int) -> list:
    """count different 1920x1080 JPEGs: the samples scaled to cover the frame, shifted, mirrored, tinted."""
    folder.mkdir(parents=True, exist_ok=True)
    paths = [folder / f"pic{i:05d}.jpg" for i in range(count)]
    if all(p.exists() for p in paths):
        return [str(p) for p in paths]
    samples = [Image.open(p).convert("RGB") for p in sorted((ROOT / "tests" / "data").glob("*.[pj][np]g"))]
    rng = np.random.default_rng(1080)
    for i, path in enumerate(paths):
        if path.exists():
            continue
        src = samples[i % len(samples)]
        scale = max(1920 / src.width, 1080 / src.height) * (1 + 0.5 * rng.random())
        big = src.resize((int(src.width * scale) + 1, int(src.height * scale) + 1), Image.BILINEAR)
        x = int(rng.integers(0, big.width - 1920 + 1))
        y = int(rng.integers(0, big.height - 1080 + 1))
        frame = np.asarray(big.crop((x, y, x + 1920, y + 1080))).astype(np.int16)
        if rng.random() < 0.5:
            frame = frame[:, ::-1]
        frame = frame + rng.integers(-20, 21, 3)
        Image.fromarray(np.clip(frame, 0, 255).astype(np.uint8)).save(path, quality=90)
    return [str(p) for p in paths]


def timed(label: str, count: int, run) -> float:
    start = time.perf_counter()
    run()
    seconds = time.perf_counter() - start
    rate = count / seconds
    print(f"{label:<52} {count:5d} pictures {seconds:7.2f} s {rate:8.1f} crops/s", flush=True)
    return rate


def main() -> int:
    p = argparse.ArgumentParser()
    p.add_argument("--pictures", type=int, default=1000)
    p.add_argument("-j", "--jobs", type=int, default=6)
    p.add_argument("--tool", default=str(ROOT / "build" / "default" / "tools" / "findrect"))
    args = p.parse_args()
    n = args.jobs

    import findrect
    from distributed import Client

    from findrect.distributed import crop_files, local_cluster

    findrect.keep_freed_memory()  # as the tool and the Dask workers do
    folder = ROOT / "build" / "bench-1080p"
    paths = make_pictures(folder, args.pictures)
    count = len(paths)
    print(f"findrect {findrect.__version__}, {os.cpu_count()} cores, load {os.getloadavg()[0]:.1f}, "
          f"N = {n}", flush=True)

    def tool() -> None:
        done = subprocess.run([args.tool, "--json", "-j", str(n), str(folder)], capture_output=True, text=True)
        assert done.returncode == 0, done.stderr
        assert len(done.stdout.splitlines()) == count

    def pool(threads: int, files: list):
        def run() -> None:
            with ThreadPoolExecutor(threads) as ex:
                assert len(list(ex.map(findrect.crop, files))) == len(files)
        return run

    rates = {}
    rates["tool"] = timed(f"findrect -j {n}", count, tool)
    rates["pool"] = timed(f"Python, ThreadPoolExecutor({n})", count, pool(n, paths))
    start = time.perf_counter()
    with local_cluster(n) as cluster, Client(cluster, set_as_default=False) as client:
        started = time.perf_counter() - start

        def dask() -> None:
            results = list(crop_files([str(folder)], client=client, iterator=True))
            assert len(results) == count and not any("error" in r for r in results)

        rates["dask"] = timed(f"findrect.distributed, LocalCluster({n} processes)", count, dask)
    print(f"{'  (starting the LocalCluster took':<52} {started:.2f} s)")
    rates["dask_with_start"] = count / (count / rates["dask"] + started)
    subset = paths[: max(40, count // 5)]
    one = timed("Python, 1 thread", len(subset), pool(1, subset))
    four = timed("Python, 4 threads", len(subset), pool(4, subset))
    print(json.dumps({"dask_vs_tool": round(rates["dask"] / rates["tool"], 3),
                      "dask_with_start_vs_tool": round(rates["dask_with_start"] / rates["tool"], 3),
                      "four_threads_vs_one": round(four / one, 2)}))
    return 0


if __name__ == "__main__":
    sys.exit(main())
