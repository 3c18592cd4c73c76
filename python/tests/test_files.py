# SPDX-License-Identifier: Apache-2.0
"""Paths go through the tool's reader: regular files only, the signature first, no more than a picture takes.

Each case runs in a child interpreter under a 1 GB address-space limit and a
timeout, so that a reader that slurps a device or blocks on a FIFO fails the
test instead of taking the machine or the run with it.
"""

from __future__ import annotations

import json
import os
import subprocess
import sys
from pathlib import Path

import pytest

from conftest import DATA

CHILD = """
import json, resource, sys
resource.setrlimit(resource.RLIMIT_AS, (1 << 30, 1 << 30))
import findrect
path = sys.argv[1]
try:
    CALL
    print(json.dumps({"ok": True}))
except OSError as e:
    print(json.dumps({"type": type(e).__name__, "message": str(e), "filename": e.filename}))
except MemoryError:
    print(json.dumps({"type": "MemoryError"}))
"""

# crop and analyse keep only the samples they read; draw and thumbnail decode the whole picture.
CALLS = {"crop": "findrect.crop(path)", "analyse": "findrect.analyse(path)",
         "draw": "findrect.draw(path, (0, 0, 1, 1))", "thumbnail": "findrect.thumbnail(path, '20x20')"}


def outcome(call: str, path: Path) -> dict:
    done = subprocess.run([sys.executable, "-c", CHILD.replace("CALL", CALLS[call]), str(path)],
                          capture_output=True, text=True, timeout=30)
    assert done.returncode == 0, done.stderr
    return json.loads(done.stdout)


@pytest.fixture(scope="module")
def hostile(tmp_path_factory) -> dict:
    folder = tmp_path_factory.mktemp("hostile")
    fifo = folder / "fifo.jpg"
    os.mkfifo(fifo)
    zeros = folder / "zeros.jpg"  # 1 GB of zeros, sparse: no picture's signature
    with open(zeros, "wb") as f:
        f.truncate(1 << 30)
    claims = folder / "claims.jpg"  # a JPEG's first bytes, then 3 GB of zeros
    with open(claims, "wb") as f:
        f.write((DATA / "rocket.jpg").read_bytes()[:4096])
        f.truncate(3 << 30)
    return {"/dev/zero": (Path("/dev/zero"), "is a device, not a picture file"),
            "fifo": (fifo, "is a named pipe (FIFO), not a picture file"),
            "zeros": (zeros, "not a JPEG, PNG"), "claims": (claims, "bytes, more than a picture")}


@pytest.mark.parametrize("call", CALLS)
@pytest.mark.parametrize("case", ["/dev/zero", "fifo", "zeros", "claims"])
def test_hostile_paths_are_refused_without_reading_them(hostile, case, call):
    path, message = hostile[case]
    got = outcome(call, path)
    assert got.get("type") == "DecodeError" and got["filename"] == str(path), got
    assert got["message"].startswith(f"{path}: ") and message in got["message"], got


def test_a_fifo_in_a_folder_fails_alone_on_the_cluster(tmp_path):
    folder = tmp_path / "photos"
    folder.mkdir()
    (folder / "a.jpg").write_bytes((DATA / "rocket.jpg").read_bytes())
    os.mkfifo(folder / "b.jpg")
    done = subprocess.run([sys.executable, "-m", "findrect.distributed", "--workers", "1", str(folder)],
                          capture_output=True, text=True, timeout=120)
    lines = [json.loads(line) for line in done.stdout.splitlines()]
    assert done.returncode == 1, done.stderr
    assert [r["file"] for r in lines] == [str(folder / "a.jpg"), str(folder / "b.jpg")]
    assert "crops" in lines[0] and lines[1]["error"] == "is a named pipe (FIFO), not a picture file"
