# SPDX-License-Identifier: Apache-2.0
"""python -m findrect.distributed: crop files and folders on a Dask cluster, JSON Lines out."""

from __future__ import annotations

import argparse
import io
import json
import logging
import os
import sys
import tempfile
import time
from typing import IO, Any, Iterator, List, Optional, Sequence

import findrect

from . import ClusterError, check_outputs, connect, expand, iter_results, make_job, own_cluster
from ._work import Job, Result

USAGE_ERROR = 2


def _parser() -> argparse.ArgumentParser:
    p = argparse.ArgumentParser(
        prog="python -m findrect.distributed",
        description="Crop every picture of FILES and FOLDERS (searched recursively for the findrect tool's picture "
                    "names) on a "
                    "Dask cluster; one JSON object per file, in input order, as the findrect tool writes them.",
        epilog="Exit status: 0 every picture cropped, 1 some picture failed (each reported in its JSON object), "
               "2 usage error or the cluster could not be used.")
    p.add_argument("inputs", nargs="+", metavar="FILES|FOLDERS")
    p.add_argument("--scheduler", metavar="ADDRESS",
                   help="an existing scheduler (tcp://host:8786, tls://host:8786); default: a LocalCluster here")
    p.add_argument("--workers", type=int, metavar="N", help="worker processes of the LocalCluster (default: cores)")
    p.add_argument("--aspect", action="append", metavar="W:H[,W:H...]",
                   help="aspect ratios of the crops, repeatable (default 1:1 when no --size is given)")
    p.add_argument("-o", "--output", metavar="TEMPLATE",
                   help="write each crop (or, with --size, each thumbnail) to TEMPLATE, the findrect tool's: "
                        "{name} {ext} {dir} {rel} {aspect} {size}, and {index} (.png, .jpg, .jpeg or .webp), "
                        "e.g. 'crops/{rel}-{aspect}.jpg'")
    p.add_argument("-s", "--size", action="append", metavar="WxH[,WxH...]",
                   help="thumbnails, as the findrect tool makes them: the crop of ratio W:H resampled to exactly "
                        "W x H (Lanczos), one file per size ({size} in TEMPLATE, or -WxH added)")
    p.add_argument("--no-enlarge", action="store_true",
                   help="keep a crop smaller than its --size at its own size instead of enlarging it")
    p.add_argument("--quality", type=int, default=85, metavar="N", help="JPEG and WebP quality, 1..100 (default 85)")
    p.add_argument("--stored-coordinates", action="store_true",
                   help="report crops and focus in the pixels as the file stores them, before its EXIF orientation")
    p.add_argument("--model", default="photo", metavar="photo|seed", help="the analysis's model (default photo)")
    p.add_argument("--json-out", metavar="FILE", help="write the JSON Lines to FILE (atomically) instead of stdout")
    p.add_argument("--batch-size", type=int, default=4, metavar="N", help="files per task (default 4)")
    p.add_argument("--timeout", type=float, default=10.0, metavar="SECONDS",
                   help="give up connecting to the scheduler after this long (default 10)")
    p.add_argument("--tls-ca-file", metavar="PEM", help="CA certificate of the cluster (tls:// addresses)")
    p.add_argument("--tls-cert", metavar="PEM", help="this client's certificate")
    p.add_argument("--tls-key", metavar="PEM", help="this client's private key")
    p.add_argument("--no-progress", action="store_true", help="no progress bar, even on a terminal")
    return p


class _Progress:
    """A one-line bar on standard error, redrawn at most ten times a second."""

    def __init__(self, total: int, stream: IO[str]) -> None:
        self.total, self.stream, self.done, self.failed = total, stream, 0, 0
        self.start = self.last = time.monotonic()

    def step(self, failed: bool) -> None:
        self.done += 1
        self.failed += failed
        now = time.monotonic()
        if now - self.last >= 0.1 or self.done == self.total:
            self.last = now
            filled = 30 * self.done // max(1, self.total)
            rate = self.done / max(1e-9, now - self.start)
            self.stream.write(f"\r[{'#' * filled}{'.' * (30 - filled)}] {self.done}/{self.total} "
                              f"{rate:.1f}/s {self.failed} failed ")
            self.stream.flush()

    def close(self) -> None:
        self.stream.write("\n")
        self.stream.flush()


def _security(args: argparse.Namespace) -> Any:
    if not (args.tls_ca_file or args.tls_cert or args.tls_key):
        return None  # Dask's configuration, which may hold TLS settings of its own
    if not (args.tls_ca_file and args.tls_cert and args.tls_key):
        raise ValueError("--tls-ca-file, --tls-cert and --tls-key go together")
    from distributed.security import Security

    return Security(tls_ca_file=args.tls_ca_file, tls_client_cert=args.tls_cert, tls_client_key=args.tls_key,
                    require_encryption=True)


def _write_lines(results: Iterator[Result], out: IO[str], progress: Optional[_Progress]) -> bool:
    all_ok = True
    for r in results:
        out.write(json.dumps(r, separators=(",", ":"), ensure_ascii=False) + "\n")
        failed = "error" in r
        all_ok = all_ok and not failed
        if progress is not None:
            progress.step(failed)
    return all_ok


def main(argv: Optional[Sequence[str]] = None) -> int:
    args = _parser().parse_args(argv)
    name = "findrect.distributed"
    try:
        if args.batch_size < 1:
            raise ValueError(f"--batch-size: must be at least 1, got {args.batch_size}")
        if args.workers is not None and args.workers < 1:
            raise ValueError(f"--workers: must be at least 1, got {args.workers}")
        if args.scheduler is not None and not args.scheduler.strip():
            raise ValueError("--scheduler: give a scheduler's address (tcp://host:8786, tls://...), or leave the "
                             "option out for a LocalCluster here")
        if args.scheduler and args.workers:
            raise ValueError("--workers starts a LocalCluster; it cannot go with --scheduler")
        security = _security(args)
        if security is not None and not (args.scheduler or "").startswith("tls://"):
            raise ValueError("TLS certificates need a tls:// --scheduler address")
        sizes = [s for text in args.size or () for s in text.split(",")]
        aspects = [a for text in args.aspect or () for a in text.split(",")] or None
        # The library's refusals, before any cluster starts.
        job = make_job(aspects, args.output, sizes, args.model, not args.no_enlarge, args.quality,
                       args.stored_coordinates)
        items = list(expand(args.inputs))
        if job.template is not None:
            check_outputs(items, job)
    except ValueError as e:
        print(f"{name}: {e}", file=sys.stderr)
        return USAGE_ERROR

    # Dask's own chatter (the in-process scheduler's warnings included) stays
    # off standard error; a failure the run cannot survive is reported below.
    # Importing distributed sets its loggers up first, so that this stands.
    import distributed  # noqa: F401

    for logger in ["distributed"] + [n for n in logging.root.manager.loggerDict if n.startswith("distributed.")]:
        logging.getLogger(logger).setLevel(logging.ERROR)
    show = sys.stderr.isatty() and not args.no_progress
    progress = _Progress(len(items), sys.stderr) if show else None
    tmp_path = None
    try:
        if args.json_out:
            folder = os.path.dirname(os.path.abspath(args.json_out))
            fd, tmp_path = tempfile.mkstemp(prefix="." + os.path.basename(args.json_out) + ".", suffix=".tmp",
                                            dir=folder)
            out: IO[str] = io.open(fd, "w", encoding="utf-8")
        else:
            out = sys.stdout
        try:
            if args.scheduler:
                with connect(args.scheduler, timeout=args.timeout, security=security) as client:
                    all_ok = _write_lines(iter_results(items, client, job, args.batch_size), out, progress)
            else:
                with own_cluster(args.workers) as client:
                    all_ok = _write_lines(iter_results(items, client, job, args.batch_size), out, progress)
            out.flush()
            if tmp_path is not None:
                os.fsync(out.fileno())
        finally:
            if out is not sys.stdout:
                out.close()
        if tmp_path is not None:
            os.replace(tmp_path, args.json_out)
            tmp_path = None
    except ClusterError as e:
        print(f"{name}: {e}", file=sys.stderr)
        return USAGE_ERROR
    except ValueError as e:  # a ratio or another argument the library refuses
        print(f"{name}: {e}", file=sys.stderr)
        return USAGE_ERROR
    except KeyboardInterrupt:
        return 130
    finally:
        if progress is not None:
            progress.close()
        if tmp_path is not None:
            os.unlink(tmp_path)
    return 0 if all_ok else 1


if __name__ == "__main__":
    sys.exit(main())
