# SPDX-License-Identifier: Apache-2.0
"""Cropping libraries of photos on Dask's distributed scheduler.

>>> from findrect.distributed import crop_files
>>> frame = crop_files(["photos/"], aspects=("1:1", "16:9"))            # a LocalCluster
>>> for result in crop_files(["photos/"], client=client, iterator=True):  # any cluster
...     print(result)

Files are sent to the workers in batches of paths; the workers read them
themselves (a shared file system, or URLs through fsspec), so only paths
and small results cross the network. Every input gives exactly one result,
in input order: the findrect tool's JSON object for it, or
``{"file": ..., "error": ...}``. A worker that dies loses nothing: the
scheduler runs its batches again elsewhere, and each result is taken once.
A batch whose workers keep dying is split so that only the file that kills
them is reported as failed. Crops written with ``output`` are written
atomically (a temporary file renamed into place), so a batch run twice never
leaves a half-written file.
"""

from __future__ import annotations

import contextlib
import os
import uuid
from typing import Any, Dict, Iterable, Iterator, List, Optional, Sequence, Tuple, Union

import findrect

from ._quiet import QuietShutdown
from ._work import Job, Result, crop_batch, output_path

__all__ = ["ClusterError", "Job", "connect", "crop_files", "expand", "expand_inputs", "iter_results", "local_cluster",
           "own_cluster",
           "make_job"]

# The names the findrect tool looks for in folders (its decoders tell formats by content).
PICTURE_EXTENSIONS = (".jpg", ".jpeg", ".png", ".webp", ".heic", ".heif", ".avif", ".tif", ".tiff")


class ClusterError(ConnectionError):
    """The scheduler could not be reached, or the cluster cannot run the batches."""


# An input: (path, None, below) for a picture, below its path under the
# folder it was found in ("" for one named itself), or (path, reason, "").
Item = Tuple[str, Optional[str], str]


def _walk(folder: str, below: str = "") -> Iterator[Item]:
    # The tool's order: names sorted bytewise, folders entered where they
    # sort, symbolic links to folders not followed.
    try:
        with os.scandir(folder) as it:
            entries = sorted(((e.name, e.is_dir(follow_symlinks=False)) for e in it),
                             key=lambda e: os.fsencode(e[0]))
    except OSError as e:
        yield folder, "cannot read folder: " + (e.strerror or str(e)).lower(), below
        return
    for name, is_folder in entries:
        path = folder + name if folder.endswith("/") else folder + "/" + name
        inner = below + "/" + name if below else name
        if is_folder:
            yield from _walk(path, inner)
        elif os.path.splitext(name)[1].lower() in PICTURE_EXTENSIONS:
            yield path, None, inner


def expand(inputs: Iterable[Union[str, "os.PathLike[str]"]]) -> Iterator[Item]:
    """expand_inputs with each picture's path below the folder it was found in, for {rel}."""
    for given in inputs:
        path = os.fspath(given)
        if "://" not in path and os.path.isdir(path):
            found = False
            for item in _walk(path):
                found = True
                yield item
            if not found:
                yield path, "no picture files (" + ", ".join(PICTURE_EXTENSIONS) + ") in this folder", ""
        else:
            yield path, None, ""


def expand_inputs(inputs: Iterable[Union[str, "os.PathLike[str]"]]) -> Iterator[Tuple[str, Optional[str]]]:
    """(path, None) for each picture the inputs name, or (input, reason) for one that names none.

    A folder is searched recursively for pictures (.jpg, .jpeg, .png, .webp,
    .heic, .heif, .avif, .tif, .tiff), as the findrect tool searches it; a file (or a URL) is taken as it is, and fails
    later, in its place, if it cannot be read.
    """
    for path, error, _ in expand(inputs):
        yield path, error


def local_cluster(workers: Optional[int] = None, **kwargs: Any) -> Any:
    """A LocalCluster of worker processes (one thread each), every port on 127.0.0.1 only."""
    from distributed import LocalCluster

    # The scheduler's and the workers' HTTP servers (health, metrics) would
    # otherwise listen on every interface, the scheduler's on port 8787.
    options: Dict[str, Any] = dict(n_workers=workers or os.cpu_count() or 1, threads_per_worker=1,
                                   processes=True, host="127.0.0.1", dashboard_address="127.0.0.1:0",
                                   worker_dashboard_address="127.0.0.1:0")
    options.update(kwargs)
    return LocalCluster(**options)


def connect(address: str, timeout: float = 10.0, security: Any = None) -> Any:
    """A Client of the scheduler at ``address`` (tcp://, tls://, ...), or ClusterError within ``timeout`` s.

    ``security`` is a ``distributed.Security`` (TLS certificates); without
    one, Dask's configuration (``distributed.comm.tls``) applies.
    """
    import asyncio

    from distributed import Client
    from distributed.comm.core import connect as comm_connect
    from distributed.security import Security

    args = (security or Security()).get_connection_args("client")

    async def probe() -> None:
        comm = await comm_connect(address, timeout=timeout, **args)
        await comm.close()

    # A first bare connection, so that a bad address fails without leaving a
    # half-made Client behind (whose finaliser would wait for it again).
    try:
        asyncio.run(probe())
        return Client(address, timeout=timeout, security=security, set_as_default=False)
    except (OSError, ValueError, TypeError) as e:
        raise ClusterError(f"cannot connect to the scheduler at {address} within {timeout:g} s: {e}") from None


def _is_killed_worker(error: BaseException) -> bool:
    from distributed.scheduler import KilledWorker

    return isinstance(error, KilledWorker)


def iter_results(items: Iterable[Tuple[Any, ...]], client: Any, job: Job, batch_size: int = 4,
                 window: Optional[int] = None) -> Iterator[Result]:
    """Results of (path, known error) or (path, known error, below) items in their order, cropped on the
    client's cluster.

    At most ``window`` batches are in flight or waiting to be yielded, so
    memory stays bounded however many files there are.
    """
    from distributed import as_completed

    if batch_size < 1:
        raise ValueError(f"batch_size: must be at least 1, got {batch_size}")
    limit = window if window is not None else max(4, 3 * sum(client.nthreads().values()))
    run = uuid.uuid4().hex
    source = iter(enumerate(items))
    pending: Dict[Any, Tuple[int, List[Tuple[int, str, str]]]] = {}  # future -> (batch number, its items)
    done: Dict[int, List[Tuple[int, Result]]] = {}  # batch number -> results not yet yielded
    parts: Dict[int, Dict[int, Result]] = {}  # a split batch's results so far, by index
    sizes: Dict[int, int] = {}  # items of each batch, to know when a split one is complete
    known: Dict[int, List[Tuple[int, Result]]] = {}  # results that need no worker
    batches = 0
    next_out = 0
    exhausted = False
    completed = as_completed(loop=client.loop)

    def submit(number: int, batch: List[Tuple[int, str, str]], key: str) -> None:
        future = client.submit(crop_batch, batch, job, key=key, pure=False)
        pending[future] = (number, batch)
        completed.add(future)

    def fill() -> None:
        nonlocal batches, exhausted
        while not exhausted and len(pending) + len(done) + len(parts) < limit:
            batch: List[Tuple[int, str, str]] = []
            ready: List[Tuple[int, Result]] = []
            for index, item in source:
                path, error = item[0], item[1]
                if error is not None:
                    ready.append((index, {"file": path, "error": error}))
                else:
                    batch.append((index, path, item[2] if len(item) > 2 else ""))
                if len(batch) + len(ready) >= batch_size:
                    break
            else:
                exhausted = True
            if not batch and not ready:
                break
            number = batches
            batches += 1
            sizes[number] = len(batch)
            known[number] = ready
            if batch:
                submit(number, batch, f"findrect-{run}-{number}")
            else:
                done[number] = []

    try:
        fill()
        while next_out < batches:
            while next_out in done:
                results = sorted(done.pop(next_out) + known.pop(next_out))
                sizes.pop(next_out)
                next_out += 1
                for _, result in results:
                    yield result
            fill()
            if next_out in done or next_out >= batches:
                continue
            future = next(completed)
            number, batch = pending.pop(future)
            if future.status == "finished":
                results = future.result()
                future.release()
            else:
                try:
                    error = future.exception()
                except BaseException as e:  # cancelled: the scheduler or the connection to it was lost
                    raise ClusterError(f"the cluster lost a batch ({future.status}): {e!r}") from None
                future.release()
                if not _is_killed_worker(error):
                    raise ClusterError(f"a batch failed on the cluster: {type(error).__name__}: {error}")
                if len(batch) > 1:
                    # Workers died running it: run its files one by one, so
                    # that only one that kills its worker fails.
                    parts[number] = {}
                    for one in batch:
                        submit(number, [one], f"findrect-{run}-{number}-{one[0]}")
                    continue
                index, path, _ = batch[0]
                results = [(index, {"file": path, "error": "the worker died while cropping it, every time it was tried"})]
            if number in parts:
                parts[number].update(dict(results))
                if len(parts[number]) < sizes[number]:
                    continue
                results = sorted(parts.pop(number).items())
            done[number] = list(results)
    finally:
        # A consumer that stops early, or a failure: nothing of this run stays queued on the cluster.
        if pending:
            client.cancel(list(pending))


def parse_sizes(sizes: Iterable[str]) -> Tuple[Tuple[int, int], ...]:
    """("1080x1350", ...) as (width, height) pairs, through the library's ratio parser."""
    out = []
    for text in sizes:
        if not isinstance(text, str):
            raise TypeError(f"sizes: expected sizes such as \"1080x1350\", got {text!r}")
        w, h = findrect.aspect_ratio(text).split(":")
        out.append((int(w), int(h)))
    return tuple(out)


def make_job(aspects: Optional[Sequence[str]], output: Optional[str], sizes: Iterable[str] = (),
             model: str = "photo", enlarge: bool = True, quality: int = 85, stored_coordinates: bool = False) -> Job:
    """The options of a run, checked before anything is read, as the findrect tool's: the crops' ratios
    (the square when none are given), the thumbnails' sizes (which need an output template), the model."""
    pairs = parse_sizes(sizes)
    findrect._model(model)
    given = tuple(aspects) if aspects is not None else ("1:1",)
    if not all(isinstance(a, str) for a in given):
        raise TypeError(f"aspects: expected ratio strings such as \"16:9\", got {given!r}")
    for a in given:
        findrect.aspect_ratio(a)  # refused here, not once per file on the workers
    if not given:
        raise ValueError("aspects: give at least one ratio")
    if pairs and output is None:
        raise ValueError("sizes: thumbnails need an output template")
    # "%s" is how vipsthumbnail names the input in an output name: the tool reads it as {name}.
    template = None if output is None else os.fspath(output).replace("%s", "{name}")
    if template is not None:
        if not pairs and len(given) > 1 and "{aspect}" not in template:
            raise ValueError(f"output: {template} names one file a picture for the crops of {len(given)} ratios: "
                             "put {aspect} in the name, such as '{name}-{aspect}.jpg', or ask for one ratio")
        if not pairs and "{size}" in template:
            raise ValueError(f"output: {template}: {{size}} names a thumbnail's size, and no sizes are asked for")
        try:
            output_path(template, "x.jpg", 0, "1:1", pairs[0] if pairs else None)
        except ValueError as e:
            raise ValueError(f"output: {template}: {e}") from None
    if not isinstance(quality, int) or isinstance(quality, bool) or not 1 <= quality <= 100:
        raise ValueError(f"quality: expected a whole number 1 to 100, got {quality!r}")
    return Job(aspects=given, template=template, sizes=pairs, model=model, enlarge=bool(enlarge), quality=quality,
               stored_coordinates=bool(stored_coordinates))


def crop_files(paths: Iterable[Union[str, "os.PathLike[str]"]], client: Any = None,
               aspects: Optional[Sequence[str]] = None, output: Optional[str] = None, sizes: Sequence[str] = (),
               batch_size: int = 4, iterator: bool = False, workers: Optional[int] = None,
               model: str = "photo", enlarge: bool = True, quality: int = 85, stored_coordinates: bool = False) -> Any:
    """Crops every picture that ``paths`` name (files, folders, URLs) on a Dask cluster.

    ``client`` is a ``distributed.Client``; without one a LocalCluster of
    ``workers`` processes is started for the call and closed after it.
    ``aspects`` are the ratios reported (default: the square). ``output`` is a
    file name template, the findrect tool's ({name}, {ext}, {dir}, {rel},
    {aspect}, {size}, and {index}; .png, .jpg, .jpeg or .webp), for the crops
    or, with ``sizes`` ("1080x1350", ...), the thumbnails: as the findrect
    tool's --size, the crop of the size's ratio resampled to exactly that
    size (``enlarge=False`` keeps a smaller crop at its own size), one file
    each. Returns a pandas DataFrame with a row per input, or, with
    ``iterator=True``, an iterator of result dictionaries (the tool's JSON
    objects) in input order. ``model`` is the analysis's, as for
    findrect.analyse; ``quality`` the JPEG and WebP quality (1 to 100, the
    tool's 85); ``stored_coordinates`` reports crops and focus in the
    files' stored pixels, as the tool's --stored-coordinates.
    """
    job = make_job(aspects, output, sizes, model, enlarge, quality, stored_coordinates)
    items: Iterable[Item] = expand(paths)
    if job.template is not None:
        items = iter(check_outputs(list(items), job))
    results = _run(items, client, job, batch_size, workers)
    if iterator:
        return results
    return to_frame(results, job.aspects)


def check_outputs(items: List[Item], job: Job) -> List[Item]:
    """Refuses a template that would have two outputs written to one file (ValueError, naming both inputs)."""
    assert job.template is not None
    seen: Dict[str, str] = {}
    plan = job.outputs()
    for index, item in enumerate(items):
        path, error = item[0], item[1]
        if error is not None:
            continue
        for aspect, size in plan:
            out = output_path(job.template, path, index, aspect, size, len(job.sizes) > 1, item[2])
            if out in seen:
                raise ValueError(f"output: {seen[out]} and {path} would both be written to {out}; "
                                 "add {rel}, {index}, {aspect} or {size} to the template")
            seen[out] = path
    return items


@contextlib.contextmanager
def own_cluster(workers: Optional[int] = None) -> Iterator[Any]:
    """A Client of a LocalCluster started for one run (local_cluster), closed quietly at the end: the
    heartbeat a closing worker may still have in flight is not reported as a failure (QuietShutdown)."""
    from distributed import Client

    with local_cluster(workers) as cluster, Client(cluster, set_as_default=False) as client:
        client.register_worker_plugin(QuietShutdown(), name="findrect-quiet-shutdown")
        yield client


def _run(items: Iterable[Item], client: Any, job: Job, batch_size: int,
         workers: Optional[int]) -> Iterator[Result]:
    if client is not None:
        yield from iter_results(items, client, job, batch_size)
        return
    with own_cluster(workers) as own:
        yield from iter_results(items, own, job, batch_size)


def to_frame(results: Iterable[Result], aspects: Sequence[str]) -> Any:
    """A DataFrame with a row per result: file, width, height, error, and per aspect A its "A.x",
    "A.y", "A.width", "A.height" (nullable integers, empty for a failed file)."""
    import pandas as pd

    rows = []
    for r in results:
        row: Dict[str, Any] = {"file": r["file"], "error": r.get("error")}
        picture = r.get("picture") or {}
        row["width"] = picture.get("width")
        row["height"] = picture.get("height")
        for aspect, c in zip(aspects, r.get("crops") or []):
            for k in ("x", "y", "width", "height"):
                row[f"{aspect}.{k}"] = c[k]
        rows.append(row)
    columns = ["file", "width", "height", "error"] + [f"{a}.{k}" for a in aspects for k in ("x", "y", "width", "height")]
    frame = pd.DataFrame(rows, columns=columns)
    for c in columns:
        if c not in ("file", "error"):
            frame[c] = frame[c].astype("Int64")
    return frame
