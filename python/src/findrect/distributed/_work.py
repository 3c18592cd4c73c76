# SPDX-License-Identifier: Apache-2.0
"""What a worker does with one batch of files: read, crop, write, report.

Everything here runs on Dask workers (and in a serial run): it reads the
files itself, so only paths and small result dictionaries cross the
network. Every file gives exactly one result dictionary, in the findrect
tool's JSON schema, whatever goes wrong with it.
"""

from __future__ import annotations

import os
import tempfile
from dataclasses import dataclass
from typing import Any, Dict, List, Optional, Sequence, Tuple

import findrect
from findrect import _findrect
from findrect._inputs import DecodeError

Result = Dict[str, Any]


@dataclass(frozen=True)
class Job:
    """The options every file of a run is cropped with."""

    aspects: Tuple[str, ...] = ("1:1",)  # every ratio reported, the sizes' included
    template: Optional[str] = None  # where to write each crop, see output_path
    sizes: Tuple[Tuple[int, int], ...] = ()  # thumbnails: the crop of ratio W:H resized to W x H
    model: str = "seed"  # the analysis's model, as findrect.analyse takes it

    def outputs(self) -> List[Tuple[str, Optional[Tuple[int, int]]]]:
        """(aspect, size or None) of each file written per picture: one per size, or one per ratio."""
        if self.sizes:
            return [(f"{w}:{h}", (w, h)) for w, h in self.sizes]
        return [(a, None) for a in self.aspects]


def output_path(template: str, path: str, index: int, aspect: str, size: Optional[Tuple[int, int]] = None,
                several: bool = False) -> str:
    """The file a crop is written to: the template's fields filled in.

    {stem} the file's name without its extension, {name} its name, {index}
    its position in the input (from 0), {aspect} the ratio with x for the
    colon ("16x9"), {size} the thumbnail's WxH, {folder} the folder it is in.
    When a picture gives several files and the template names neither
    {size} nor {aspect}, "-WxH" (the size, or the ratio) goes before the
    extension, as the findrect tool names several sizes.
    """
    name = os.path.basename(path.rstrip("/"))
    stem = os.path.splitext(name)[0]
    tag = f"{size[0]}x{size[1]}" if size else aspect.replace(":", "x")
    if several and "{size}" not in template and "{aspect}" not in template:
        base, ext = os.path.splitext(template)
        template = base + "-" + tag.replace("{", "{{").replace("}", "}}") + ext
    return template.format(stem=stem, name=name, index=index, aspect=aspect.replace(":", "x"), size=tag,
                           folder=os.path.dirname(path) or ".")


def write_atomically(path: str, data: bytes) -> None:
    """Writes a file that readers see complete or not at all, even if this process dies mid-way.

    The bytes go to a temporary file in the same folder, which is flushed to
    disk and then renamed over the target, so a re-run of the same task
    replaces a complete file with another.
    """
    folder = os.path.dirname(path) or "."
    os.makedirs(folder, exist_ok=True)
    fd, tmp = tempfile.mkstemp(prefix="." + os.path.basename(path) + ".", suffix=".tmp", dir=folder)
    try:
        with os.fdopen(fd, "wb") as f:
            f.write(data)
            f.flush()
            os.fsync(f.fileno())
        os.chmod(tmp, 0o644 & ~_umask())
        os.replace(tmp, path)
    except BaseException:
        try:
            os.unlink(tmp)
        except OSError:
            pass
        raise


def _umask() -> int:
    mask = os.umask(0)
    os.umask(mask)
    return mask


def read_url(path: str) -> bytes:
    """The bytes of a URL (s3://, gs://, ...) through fsspec, refused past what a picture can take."""
    import fsspec  # installed with Dask; each store needs its own backend

    with fsspec.open(path, "rb") as f:
        most = _findrect.most_file_bytes
        data = f.read(most + 1)
    if len(data) > most:
        reason = f"file holds more than {most} bytes, more than a picture within the pixel limit"
        raise DecodeError(f"{path}: {reason}", path, reason)
    return data  # type: ignore[no-any-return]


def _reason(error: BaseException) -> str:
    if isinstance(error, DecodeError):
        return error.reason  # the result names the file itself
    if isinstance(error, FileNotFoundError):
        return "no such file"
    if isinstance(error, IsADirectoryError):
        return "is a folder, not a picture"
    if isinstance(error, OSError) and error.strerror:
        return str(error.strerror[0].lower() + error.strerror[1:])
    return str(error) or type(error).__name__


def _thumbnail(rgb: Any, size: Optional[Tuple[int, int]]) -> Any:
    # Thumbnails are only made smaller, as the tool makes them.
    if size is None or rgb.shape[1] < size[0] or rgb.shape[0] < size[1]:
        return rgb
    return _findrect.resize(rgb, size[0], size[1])


def crop_file(path: str, index: int, job: Job) -> Result:
    """The result of one file: the tool's JSON object for it, or {"file", "error"}."""
    try:
        # A local file goes through the tool's reader (regular files only, the
        # signature first, bounded); a URL through fsspec.
        source: Any = read_url(path) if "://" in path else path
        if job.template is None:
            # Only the pixels the analysis reads are kept while decoding.
            picture = None
            analysis = findrect.analyse(source, model=job.model)
        else:
            picture = findrect._inputs.to_picture(source)
            analysis = findrect.analyse(picture, model=job.model)
        del source
        crops = analysis.crops(list(job.aspects))
        focus = analysis.focus
        result: Result = {
            "file": path,
            "picture": {"width": analysis.width, "height": analysis.height, "orientation": analysis.orientation},
            "coordinates": "upright",
            "model": analysis.model,
            "focus": {"x": focus[0], "y": focus[1]},
            "crops": [{"aspect": c.aspect, "x": c.x, "y": c.y, "width": c.width, "height": c.height,
                       "kept": c.kept, "outputs": {}} for c in crops.values()],
            "outputs": {},
        }
        if picture is not None and job.template is not None:
            import numpy as np

            rgb = picture.rgb()
            entries = dict(zip(job.aspects, result["crops"]))
            plan = job.outputs()
            for aspect, size in plan:
                c = crops[aspect]
                out = output_path(job.template, path, index, c.aspect, size, len(plan) > 1)
                pixels = _thumbnail(rgb[c.y:c.y + c.height, c.x:c.x + c.width], size)
                write_atomically(out, _findrect.encode(np.ascontiguousarray(pixels), out))
                entries[aspect]["outputs"].setdefault("crop", out)
        return result
    except (_findrect.ReadFailed, DecodeError) as e:
        return {"file": path, "error": _reason(e)}
    except MemoryError:
        return {"file": path, "error": "not enough memory"}
    except Exception as e:  # one file's failure is its result; the batch goes on
        return {"file": path, "error": _reason(e)}


_heap_ready = False


def crop_batch(items: Sequence[Tuple[int, str]], job: Job) -> List[Tuple[int, Result]]:
    """The results of a batch of (index, path) pairs, in the batch's order."""
    global _heap_ready
    if not _heap_ready:  # once per worker process: it crops nothing else
        findrect.keep_freed_memory()
        _heap_ready = True
    return [(index, crop_file(path, index, job)) for index, path in items]
