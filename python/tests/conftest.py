# SPDX-License-Identifier: Apache-2.0
"""Shared fixtures: the project's sample photos, the findrect tool, generated folders."""

from __future__ import annotations

import json
import os
import subprocess
from pathlib import Path
from typing import Any, Dict, List

import numpy as np
import pytest
from PIL import Image

SOURCE = Path(os.environ.get("FINDRECT_SOURCE", Path(__file__).resolve().parents[2]))
DATA = SOURCE / "tests" / "data"
SAMPLES = sorted(p.name for p in DATA.iterdir() if p.suffix in (".png", ".jpg"))


@pytest.fixture(scope="session")
def tool() -> str:
    path = os.environ.get("FINDRECT_TOOL", str(SOURCE / "build" / "default" / "tools" / "findrect"))
    if not os.access(path, os.X_OK):
        pytest.fail(f"the findrect tool is not at {path}; set FINDRECT_TOOL (scripts/python-test does)")
    return path


def run_tool(tool: str, *args: str) -> List[Dict[str, Any]]:
    """The tool's JSON Lines for the arguments, one object per picture."""
    done = subprocess.run([tool, "--json", *args], capture_output=True, text=True, timeout=120)
    assert done.returncode in (0, 1), done.stderr
    return [json.loads(line) for line in done.stdout.splitlines()]


def make_picture(rng: np.random.Generator, width: int, height: int) -> np.ndarray:
    """A picture with something to find: a smooth background and a few bright blobs."""
    yy, xx = np.mgrid[0:height, 0:width]
    base = rng.integers(0, 256, 3)
    image = np.empty((height, width, 3), np.float64)
    for ch in range(3):
        image[:, :, ch] = base[ch] * 0.5 + 60 * np.sin(xx / (7 + ch * 3) + yy / 11.0)
    for _ in range(3):
        cx, cy = rng.integers(0, width), rng.integers(0, height)
        r = rng.integers(max(2, min(width, height) // 10), max(3, min(width, height) // 4))
        mask = (xx - cx) ** 2 + (yy - cy) ** 2 < r * r
        image[mask] = rng.integers(0, 256, 3)
    return np.clip(image, 0, 255).astype(np.uint8)


def write_library(folder: Path, count: int, bad_every: int, size: tuple = (120, 80), seed: int = 7) -> List[str]:
    """count pictures under folder (in two subfolders), every bad_every-th one unreadable in its own way.

    Returns the paths in the order the tool and findrect.distributed list them.
    """
    rng = np.random.default_rng(seed)
    bad_kinds = [b"", b"not a picture at all", None]  # None: a truncated PNG
    for i in range(count):
        sub = folder / ("a" if i % 2 else "b")
        sub.mkdir(parents=True, exist_ok=True)
        w = size[0] + int(rng.integers(0, size[0] // 2))
        h = size[1] + int(rng.integers(0, size[1] // 2))
        if w == h:
            w += 1
        ext = ".png" if i % 3 else ".jpg"
        path = sub / f"p{i:04d}{ext}"
        if bad_every and i % bad_every == bad_every - 1:
            kind = bad_kinds[(i // bad_every) % len(bad_kinds)]
            if kind is None:
                Image.fromarray(make_picture(rng, w, h)).save(path.with_suffix(".png"), format="PNG")
                data = path.with_suffix(".png").read_bytes()
                path.with_suffix(".png").unlink()
                path.write_bytes(data[: len(data) // 2])
            else:
                path.write_bytes(kind)
        else:
            Image.fromarray(make_picture(rng, w, h)).save(path, quality=90)
    (folder / "b" / "notes.txt").write_text("not a picture, and not listed")
    return [str(folder / sub / name) for sub in ("a", "b")
            for name in sorted(os.listdir(folder / sub)) if name.endswith((".png", ".jpg"))]


def tool_crop(obj: Dict[str, Any]) -> tuple:
    """(x, y, width, height) of the first crop in a line of the tool's JSON."""
    c = obj["crops"][0]
    return (c["x"], c["y"], c["width"], c["height"])
