# SPDX-License-Identifier: Apache-2.0
"""The Python examples of README.md and docs/python.md run as written, and crop the right pixels."""

from __future__ import annotations

import os
import re
from pathlib import Path
from typing import List

import numpy as np
import pytest
from PIL import Image

from conftest import SOURCE, make_picture


def python_blocks(document: Path) -> List[str]:
    return re.findall(r"```python\n(.*?)```", document.read_text(), flags=re.S)


def run_in(folder: Path, code: str, namespace: dict) -> dict:
    # Relative names in the examples ("tests/data/...") are the checkout's.
    if not (folder / "tests").exists():
        (folder / "tests").symlink_to(SOURCE / "tests")
    cwd = os.getcwd()
    os.chdir(folder)
    try:
        exec(compile(code, "example", "exec"), namespace)
    finally:
        os.chdir(cwd)
    return namespace


def test_the_readme_example_runs_as_written(tmp_path):
    [block] = python_blocks(SOURCE / "README.md")
    ns = run_in(tmp_path, block, {})
    crops = ns["crops"]
    # The photo model's pinned square of rocket.jpg (tests/golden), the default since 0.2.
    assert (crops["1:1"].x, crops["1:1"].y, crops["1:1"].width, crops["1:1"].height) == (16, 0, 426, 426)
    saved = np.asarray(Image.open(tmp_path / "rocket-16x9.jpg"))
    assert saved.shape[:2] == (crops["16:9"].height, crops["16:9"].width)
    assert Image.open(tmp_path / "rocket-thumb.jpg").size == (1080, 1350)


def test_the_readme_example_crops_a_rotated_phone_photo_right(tmp_path):
    # The same lines on a photo stored sideways with EXIF orientation 6:
    # the box is in the pixels Pillow holds, so the crop shows the picture,
    # never rows of black past its edge.
    stored = make_picture(np.random.default_rng(21), 400, 300)
    exif = Image.Exif()
    exif[0x0112] = 6
    phone = tmp_path / "phone.jpg"
    Image.fromarray(stored).save(phone, quality=95, exif=exif.tobytes())
    [block] = python_blocks(SOURCE / "README.md")
    ns = run_in(tmp_path, block.replace("tests/data/rocket.jpg", str(phone)), {})
    box = ns["crops"]["16:9"].box
    saved = np.asarray(Image.open(tmp_path / "rocket-16x9.jpg").convert("RGB")).astype(int)
    expected = np.asarray(Image.open(phone).convert("RGB").crop(box)).astype(int)
    assert box[2] <= 400 and box[3] <= 300
    assert saved.shape == expected.shape and np.abs(saved - expected).mean() < 3


@pytest.mark.parametrize("index", range(3))
def test_the_api_examples_of_docs_python_md_run_as_written(tmp_path, index):
    # The three examples of "The API": one crop, several ratios, a thumbnail.
    blocks = python_blocks(SOURCE / "docs" / "python.md")
    ns: dict = {}
    for block in blocks[:index + 1]:  # each may use the names the ones before made
        run_in(tmp_path, block, ns)
    written = sorted(p.name for p in tmp_path.iterdir() if p.suffix == ".jpg")
    assert written == [["rocket-16x9.jpg"], ["rocket-16x9.jpg", "rocket-1x1.jpg", "rocket-4x5.jpg"],
                       ["rocket-16x9.jpg", "rocket-1x1.jpg", "rocket-4x5.jpg", "rocket-thumb.jpg"]][index]
