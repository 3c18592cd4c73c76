# SPDX-License-Identifier: Apache-2.0
"""findrect.distributed on real Dask processes, on 127.0.0.1 only."""

from __future__ import annotations

import json
import os
import re
import signal
import socket
import subprocess
import sys
import time
from pathlib import Path
from typing import Iterator, List

import numpy as np
import psutil
import pytest
from PIL import Image

import findrect
import jsonschema

from conftest import DATA, SOURCE, run_tool, write_library
from findrect.distributed import ClusterError, connect, crop_files
from findrect.distributed._work import Job, crop_file

ASPECTS = ("1:1", "16:9")


@pytest.fixture(scope="module")
def library(tmp_path_factory) -> List[str]:
    """200 small pictures in two folders, every 25th unreadable."""
    return write_library(tmp_path_factory.mktemp("library"), 200, bad_every=25)


def serial(paths: List[str], job: Job) -> List[dict]:
    return [crop_file(p, i, job) for i, p in enumerate(paths)]


def children() -> list:
    # multiprocessing's resource tracker lives as long as this interpreter.
    return [p.cmdline() for p in psutil.Process().children(recursive=True)
            if "multiprocessing.resource_tracker" not in " ".join(p.cmdline())]


def assert_no_children_left() -> None:
    # Dask's processes may take a moment to be reaped after close().
    deadline = time.monotonic() + 20
    while children() and time.monotonic() < deadline:
        time.sleep(0.2)
    assert children() == []


def test_local_cluster_gives_the_serial_results_in_order(library):
    folder = str(Path(library[0]).parents[1])
    expected = serial(library, Job(aspects=ASPECTS))
    assert sum("error" in r for r in expected) == 8
    got = []
    for r in crop_files([folder], aspects=ASPECTS, workers=3, batch_size=7, iterator=True):
        if not got:  # the cluster is up: every port it opened is on the loopback interface
            ours = {p.pid for p in psutil.Process().children(recursive=True)} | {os.getpid()}
            listening = [c.laddr for c in psutil.net_connections("inet")
                         if c.status == psutil.CONN_LISTEN and c.pid in ours]
            assert listening and all(a.ip in ("127.0.0.1", "::1") for a in listening), listening
        got.append(r)
    assert got == expected
    assert_no_children_left()


@pytest.mark.parametrize("model", ["seed", "photo"])
def test_results_are_the_tools_json(tool, library, model):
    few = library[:30]  # some of them bad
    by_tool = run_tool(tool, "--model", model, "--aspect", "1:1,16:9", *few)
    assert serial(few, Job(aspects=ASPECTS, model=model)) == by_tool
    with pytest.raises(ValueError, match=r"^model \"Photo\": expected seed or photo$"):
        crop_files(few, aspects=ASPECTS, model="Photo")  # refused before a cluster starts


def test_frame_has_a_row_per_input(library, tmp_path):
    from distributed import Client

    missing = str(tmp_path / "missing.jpg")
    with findrect.distributed.local_cluster(2) as cluster, Client(cluster, set_as_default=False) as client:
        frame = crop_files(library[:20] + [missing, str(tmp_path)], client=client, aspects=ASPECTS)
    assert list(frame["file"]) == library[:20] + [missing, str(tmp_path)]
    assert frame.loc[20, "error"] == "no such file"
    assert frame.loc[21, "error"].startswith("no picture files (.jpg, .jpeg, .png")
    first = findrect.crops(library[0], ASPECTS)
    assert (frame.loc[0, "16:9.x"], frame.loc[0, "16:9.width"]) == (first["16:9"].x, first["16:9"].width)
    assert frame["width"].isna().sum() == frame["error"].notna().sum()
    assert_no_children_left()


class Cluster:
    """A `dask scheduler` and `dask worker` processes on 127.0.0.1, each in its own process group."""

    def __init__(self, folder: Path, env: dict) -> None:
        self.folder, self.env = folder, env
        self.procs: List[subprocess.Popen] = []
        self.scheduler_file = folder / "scheduler.json"

    def start(self, command: List[str], log: str) -> subprocess.Popen:
        out = open(self.folder / log, "wb")
        proc = subprocess.Popen([sys.executable, "-m", *command], stdout=out, stderr=subprocess.STDOUT,
                                env=self.env, start_new_session=True, cwd=self.folder)
        self.procs.append(proc)
        return proc

    def scheduler(self) -> str:
        self.start(["distributed.cli.dask_scheduler", "--host", "127.0.0.1", "--port", "0",
                    "--dashboard-address", "127.0.0.1:0", "--no-show", "--scheduler-file",
                    str(self.scheduler_file)], "scheduler.log")
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            if self.scheduler_file.exists():
                try:
                    return json.loads(self.scheduler_file.read_text())["address"]
                except ValueError:
                    pass  # still being written
            time.sleep(0.1)
        raise AssertionError("the scheduler did not start: " + (self.folder / "scheduler.log").read_text())

    def worker(self, n: int) -> subprocess.Popen:
        # No nanny: the process killed is the worker itself, and nothing restarts it.
        return self.start(["distributed.cli.dask_worker", "--scheduler-file", str(self.scheduler_file),
                           "--host", "127.0.0.1", "--nthreads", "1", "--no-nanny", "--dashboard-address", "127.0.0.1:0",
                           "--local-directory", str(self.folder / f"w{n}"), "--death-timeout", "60"],
                          f"worker{n}.log")

    def stop(self) -> None:
        for proc in self.procs:
            if proc.poll() is None:
                os.killpg(proc.pid, signal.SIGTERM)
        for proc in self.procs:
            try:
                proc.wait(timeout=15)
            except subprocess.TimeoutExpired:
                os.killpg(proc.pid, signal.SIGKILL)
                proc.wait()


@pytest.fixture
def cluster(tmp_path) -> Iterator[Cluster]:
    c = Cluster(tmp_path, dict(os.environ))
    try:
        yield c
    finally:
        c.stop()
        assert all(p.poll() is not None for p in c.procs)


@pytest.mark.parametrize("allowed_failures", [3, 0], ids=["rerun-by-scheduler", "split-after-killed-worker"])
def test_killing_a_worker_half_way_loses_no_file(tmp_path, library, allowed_failures):
    # allowed-failures 0 makes the scheduler give up on a batch at once when
    # its worker dies (KilledWorker): the batch is then run file by file.
    env = dict(os.environ, DASK_DISTRIBUTED__SCHEDULER__ALLOWED_FAILURES=str(allowed_failures))
    c = Cluster(tmp_path, env)
    try:
        address = c.scheduler()
        victim, _ = c.worker(1), c.worker(2)
        out = tmp_path / "crops"
        template = str(out / "{index}-{stem}-{aspect}.png")
        paths = library[:120]
        with connect(address, timeout=30) as client:
            client.wait_for_workers(2, timeout=60)
            got = []
            for result in crop_files(paths, client=client, aspects=ASPECTS, output=template, batch_size=4,
                                     iterator=True):
                got.append(result)
                if len(got) == 30:
                    os.kill(victim.pid, signal.SIGKILL)
            assert victim.wait(timeout=10) == -signal.SIGKILL
            assert len(client.nthreads()) == 1
        expected = serial(paths, Job(aspects=ASPECTS, template=template))  # rewrites the same files
        assert got == expected
        written = sorted(p.name for p in out.iterdir() if not p.name.startswith("."))
        assert len(written) == 2 * sum("error" not in r for r in expected)
        for name in written[::10]:  # every file written is whole
            Image.open(out / name).load()
    finally:
        c.stop()


def test_cli_on_an_external_scheduler_writes_json_lines_atomically(cluster, library, tmp_path):
    address = cluster.scheduler()
    cluster.worker(1)
    json_out = tmp_path / "out" / "results.jsonl"
    json_out.parent.mkdir()
    done = subprocess.run([sys.executable, "-m", "findrect.distributed", "--scheduler", address, "--aspect", "1:1",
                           "--aspect", "16x9", "--json-out", str(json_out), *library[:30]],
                          capture_output=True, text=True, timeout=180)
    assert done.returncode == 1, done.stderr  # some of them are bad
    lines = [json.loads(line) for line in json_out.read_text().splitlines()]
    assert lines == serial(library[:30], Job(aspects=("1:1", "16x9")))
    assert os.listdir(json_out.parent) == ["results.jsonl"]


BAD_ADDRESSES = [
    ("tcp://127.0.0.1:{closed}", r"cannot connect to the scheduler at tcp://127\.0\.0\.1:\d+ within 3 s"),
    ("nonsense://127.0.0.1:1", r"cannot connect to the scheduler at nonsense://"),
    ("tcp://127.0.0.1:notaport", r"cannot connect to the scheduler at tcp://127\.0\.0\.1:notaport"),
]


@pytest.mark.parametrize("address, message", BAD_ADDRESSES)
def test_bad_scheduler_addresses_fail_within_the_timeout(address, message, library):
    with socket.socket() as s:  # a port nothing listens on
        s.bind(("127.0.0.1", 0))
        closed = s.getsockname()[1]
    address = address.format(closed=closed)
    done = subprocess.run([sys.executable, "-m", "findrect.distributed", "--scheduler", address, "--timeout", "3",
                           library[0]], capture_output=True, text=True, timeout=60)
    assert done.returncode == 2
    assert done.stdout == ""
    assert re.search(message, done.stderr), done.stderr
    with pytest.raises(ClusterError):
        connect(address, timeout=3)


@pytest.mark.parametrize("args, message", [
    (["--aspect", "wide"], r"aspect ratio \"wide\""),
    (["-o", "out/same.png"], r"would both be written to"),
    (["--size", "40x0", "-o", "out/{stem}.png"], r"aspect ratio \"40x0\""),
    (["--size", "40x30"], r"sizes: thumbnails need an output template"),
    (["-o", "out/{nope}.png"], r"unknown placeholder '\{nope\}'"),
    (["--aspect", "1:1,4:5", "-o", "out/{name}.png"], r"put \{aspect\} in the name"),
    (["-o", "out/{name}-{size}.png"], r"no sizes are asked for"),
    (["--batch-size", "0"], r"--batch-size"),
    (["--tls-cert", "c.pem"], r"go together"),
    (["--scheduler", ""], r"--scheduler: give a scheduler's address"),
    (["--scheduler", " "], r"--scheduler: give a scheduler's address"),
])
def test_cli_usage_errors_start_no_cluster(args, message, library, tmp_path):
    done = subprocess.run([sys.executable, "-m", "findrect.distributed", *args, *library[:3]],
                          capture_output=True, text=True, timeout=60, cwd=tmp_path)
    assert done.returncode == 2 and re.search(message, done.stderr), done.stderr
    assert not (tmp_path / "out").exists()



def without_root(objects: List[dict], root: Path) -> List[dict]:
    """The objects with every path under root written relative to it, so that two runs can be compared."""
    return json.loads(json.dumps(objects).replace(str(root) + "/", ""))


@pytest.mark.parametrize("args, template", [
    (["--aspect", "4:5,16:9"], "crops/{rel}-{aspect}.png"),
    (["--size", "40x30,20x20,1080x1350"], "thumbs/{dir}/{name}.{ext}.jpg"),
    (["--aspect", "16:9", "--size", "1080x1350", "--no-enlarge"], "small/{rel}-{aspect}-{size}.webp"),
    (["-s", "60x40", "--aspect", "1:1,4:5", "--quality", "70", "--stored-coordinates"], "st/%s-{aspect}.jpg"),
], ids=["crops", "sizes", "no-enlarge", "stored"])
def test_cli_speaks_the_tools_dialect(tool, library, tmp_path, args, template):
    # One folder as the tool and the cluster see it, with {rel}, {name} and {size} templates.
    folder = Path(library[0]).parents[1]
    files = [p for p in library if Path(p).stat().st_size > 100][:6]
    sub = tmp_path / "in"
    for p in files:
        target = sub / Path(p).relative_to(folder)
        target.parent.mkdir(parents=True, exist_ok=True)
        target.write_bytes(Path(p).read_bytes())
    exif = Image.Exif()
    exif[0x0112] = 6  # a phone photo stored sideways
    Image.open(files[0]).convert("RGB").save(sub / "phone.jpg", quality=90, exif=exif.tobytes())
    inputs = len(files) + 1
    runs = {}
    for who, command in (("tool", [tool, "--json"]), ("cluster", [sys.executable, "-m", "findrect.distributed",
                                                                  "--workers", "2"])):
        root = tmp_path / who
        done = subprocess.run([*command, *args, "-o", str(root / template), str(sub)], capture_output=True,
                              text=True, timeout=180)
        assert done.returncode == 0, done.stderr
        runs[who] = (without_root([json.loads(line) for line in done.stdout.splitlines()], root), root)
    ours, tools = runs["cluster"][0], runs["tool"][0]
    assert ours == tools
    schema = json.loads((SOURCE / "docs" / "findrect-output-2.schema.json").read_text())
    for obj in ours:
        jsonschema.validate(obj, schema)
    names = [f for obj in ours for f in [c["outputs"].get("crop") for c in obj["crops"]] +
             [t["file"] for t in obj.get("thumbnails", [])] if f]
    assert len(names) == inputs * (2 if "crops" in template else 3 if "thumbs" in template else 1)
    if "--stored-coordinates" in args:
        phone = next(obj for obj in ours if obj["file"].endswith("phone.jpg"))
        assert phone["coordinates"] == "stored" and phone["picture"]["orientation"] == 6
    for name in names:  # the same files, byte for byte
        assert (runs["cluster"][1] / name).read_bytes() == (runs["tool"][1] / name).read_bytes(), name
    if "thumbs" in template:
        assert {t["size"]: t["enlarged"] for t in ours[0]["thumbnails"]}["1080x1350"]
        assert [c["aspect"] for c in ours[0]["crops"]] == ["1:1"]


def test_a_local_cluster_shuts_down_quietly(library):
    # Workers that heartbeat while the cluster stops used to print tracebacks.
    for _ in range(3):
        done = subprocess.run([sys.executable, "-m", "findrect.distributed", *library], capture_output=True,
                              text=True, timeout=180)
        assert done.returncode == 1 and len(done.stdout.splitlines()) == len(library)
        assert done.stderr == ""


def test_urls_are_read_through_fsspec(library):
    path = library[0]
    by_url = crop_file("file://" + path, 0, Job(aspects=ASPECTS))
    assert by_url == dict(crop_file(path, 0, Job(aspects=ASPECTS)), file="file://" + path)
    assert "error" in crop_file("file://" + path + ".missing", 0, Job())


def test_urls_are_read_as_the_tool_reads_files(tmp_path):
    # The signature first, and the size before the bytes: neither file is
    # read whole (in a child under a 1 GB address-space limit).
    zeros, claims = tmp_path / "zeros.jpg", tmp_path / "claims.jpg"
    with open(zeros, "wb") as f:
        f.truncate(1 << 30)
    with open(claims, "wb") as f:
        f.write((DATA / "rocket.jpg").read_bytes()[:4096])
        f.truncate(3 << 30)
    child = """
import json, resource, sys
resource.setrlimit(resource.RLIMIT_AS, (1 << 30, 1 << 30))
from findrect.distributed._work import Job, crop_file
print(json.dumps([crop_file("file://" + p, 0, Job()) for p in sys.argv[1:]]))
"""
    done = subprocess.run([sys.executable, "-c", child, str(zeros), str(claims)], capture_output=True, text=True,
                          timeout=60)
    assert done.returncode == 0, done.stderr
    by_zeros, by_claims = json.loads(done.stdout)
    assert by_zeros["error"].startswith("not a JPEG, PNG")
    assert "bytes, more than a picture" in by_claims["error"]
