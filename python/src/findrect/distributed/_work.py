# SPDX-License-Identifier: Apache-2.0
"""What a worker does with one batch of files: read, crop, write, report.

Everything here runs on Dask workers (and in a serial run): it reads the
files itself, so only paths and small result dictionaries cross the
network. Every file gives exactly one result dictionary, in the findrect
tool's JSON schema, whatever goes wrong with it.
"""

from __future__ import annotations

import os
import stat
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

    aspects: Tuple[str, ...] = ("1:1",)
    template: Optional[str] = None  # where to write each crop, see output_path
    size: Optional[int] = None  # the long side of written crops, at most


def output_path(template: str, path: str, index: int, aspect: str) -> str:
    """The file a crop is written to: the template's fields filled in.

    {stem} the file's name without its extension, {name} its name, {index}
    its position in the input (from 0), {aspect} the ratio with x for the
    colon ("16x9"), {folder} the folder it is in.
    """
    name = os.path.basename(path.rstrip("/"))
    stem = os.path.splitext(name)[0]
    return template.format(stem=stem, name=name, index=index, aspect=aspect.replace(":", "x"),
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


def read_file(path: str) -> bytes:
    """The bytes of a local file, or of a URL (s3://, gs://, ...) through fsspec."""
    if "://" in path:
        import fsspec  # installed with Dask; each store needs its own backend

        with fsspec.open(path, "rb") as f:
            return f.read()  # type: ignore[no-any-return]
    with open(path, "rb") as f:
        if not stat.S_ISREG(os.fstat(f.fileno()).st_mode):
            raise IsADirectoryError(f"{path}: not a regular file")
        return f.read()


def _reason(error: BaseException) -> str:
    if isinstance(error, DecodeError):
        return str(error.args[0]).split(": ", 1)[-1] if error.filename else str(error)
    if isinstance(error, FileNotFoundError):
        return "no such file"
    if isinstance(error, IsADirectoryError):
        return "is a folder, not a picture"
    if isinstance(error, OSError) and error.strerror:
        return str(error.strerror[0].lower() + error.strerror[1:])
    return str(error) or type(error).__name__


def _scaled(rgb: Any, size: Optional[int]) -> Any:
    height, width = rgb.shape[:2]
    if size is None or max(width, height) <= size:
        return rgb
    import numpy as np
    from PIL import Image

    scale = size / max(width, height)
    target = (max(1, round(width * scale)), max(1, round(height * scale)))
    return np.asarray(Image.fromarray(rgb).resize(target, Image.Resampling.LANCZOS))


def crop_file(path: str, index: int, job: Job) -> Result:
    """The result of one file: the tool's JSON object for it, or {"file", "error"}."""
    try:
        data = read_file(path)
        if job.template is None:
            # Only the pixels the analysis reads are kept while decoding.
            picture = None
            analysis = findrect.Analysis(_findrect.analyse_encoded(data, [], []))
        else:
            picture = _findrect.Picture.decode(data)
            analysis = findrect.Analysis(_findrect.analyse(picture, [], []))
        del data
        crops = analysis.crops(list(job.aspects))
        focus = analysis.focus
        result: Result = {
            "file": path,
            "picture": {"width": analysis.width, "height": analysis.height},
            "focus": {"x": focus[0], "y": focus[1]},
            "crops": [{"aspect": c.aspect, "x": c.x, "y": c.y, "width": c.width, "height": c.height}
                      for c in crops.values()],
        }
        if picture is not None and job.template is not None:
            import numpy as np

            rgb = picture.rgb()
            for c in crops.values():
                out = output_path(job.template, path, index, c.aspect)
                pixels = _scaled(rgb[c.y:c.y + c.height, c.x:c.x + c.width], job.size)
                write_atomically(out, _findrect.encode(np.ascontiguousarray(pixels), out))
        return result
    except _findrect.ReadFailed as e:
        return {"file": path, "error": str(e)}
    except MemoryError:
        return {"file": path, "error": "not enough memory"}
    except Exception as e:  # one file's failure is its result; the batch goes on
        return {"file": path, "error": _reason(e)}


def crop_batch(items: Sequence[Tuple[int, str]], job: Job) -> List[Tuple[int, Result]]:
    """The results of a batch of (index, path) pairs, in the batch's order."""
    return [(index, crop_file(path, index, job)) for index, path in items]
