# SPDX-License-Identifier: Apache-2.0
"""What a worker does with one batch of files: read, crop, write, report.

Everything here runs on Dask workers (and in a serial run): it reads the
files itself, so only paths and small result dictionaries cross the
network. Every file gives exactly one result dictionary, in the findrect
tool's JSON schema, whatever goes wrong with it.
"""

from __future__ import annotations

import math
import os
from dataclasses import dataclass
from typing import Any, Dict, List, Optional, Sequence, Tuple

import findrect
from findrect import _findrect
from findrect._inputs import DecodeError
from findrect._files import write_atomically
from findrect._thumbnail import encode_thumbnail


Result = Dict[str, Any]


@dataclass(frozen=True)
class Job:
    """The options every file of a run is cropped with, as the findrect tool's."""

    aspects: Tuple[str, ...] = ("1:1",)  # the crops reported (--aspect), in order
    template: Optional[str] = None  # where to write the crops or thumbnails, see output_path
    sizes: Tuple[Tuple[int, int], ...] = ()  # --size: the crop of ratio W:H resized to W x H, one file each
    model: str = "photo"  # the analysis's model, as findrect.analyse takes it
    enlarge: bool = True  # a crop smaller than its size is enlarged to it (--no-enlarge: kept at its own)
    quality: int = 85  # JPEG and WebP quality, the tool's default
    stored_coordinates: bool = False  # report crops and focus in the file's stored pixels

    def outputs(self) -> List[Tuple[str, Optional[Tuple[int, int]]]]:
        """(ratio, size or None) of each file written per picture: one per size (thumbnails, the size's
        ratio in lowest terms), or one per crop ratio."""
        if self.sizes:
            return [(reduced_ratio(size), size) for size in self.sizes]
        return [(a, None) for a in self.aspects]


def reduced_ratio(size: Tuple[int, int]) -> str:
    """The ratio of a size in lowest terms: 1080x1350 is "4:5"."""
    d = math.gcd(size[0], size[1]) or 1
    return f"{size[0] // d}:{size[1] // d}"


PLACEHOLDERS = "{name}, {ext}, {dir}, {rel}, {aspect}, {size} (with sizes) or {index}"


def output_path(template: str, path: str, index: int, aspect: str, size: Optional[Tuple[int, int]] = None,
                several_sizes: bool = False, below: str = "") -> str:
    """The file a crop or thumbnail is written to: the template filled in as the findrect tool fills it.

    {name} the input's base name without its extension, {ext} its extension
    without the dot, {dir} its folder ("." for none), {rel} its path below the
    folder it was found in, without extension (its base name when it was
    named itself), {aspect} the ratio as "16x9" (a thumbnail's in lowest
    terms), {size} the thumbnail's "WxH"; also {index}, its position in the
    input (from 0), and {stem} and {folder}, the names earlier versions gave
    {name} and {dir}. Several sizes and no {size}: "-WxH" goes before the
    extension. ValueError names a placeholder it does not know.
    """
    base = os.path.basename(path.rstrip("/"))
    stem, ext = os.path.splitext(base)
    rel_path = below or base
    fields = {"{name}": stem, "{stem}": stem, "{ext}": ext[1:], "{dir}": os.path.dirname(path) or ".",
              "{folder}": os.path.dirname(path) or ".",
              "{rel}": os.path.join(os.path.dirname(rel_path), os.path.splitext(os.path.basename(rel_path))[0]),
              "{aspect}": aspect.replace(":", "x"), "{index}": str(index)}
    if size is not None:
        fields["{size}"] = f"{size[0]}x{size[1]}"
    out = []
    i = 0
    while i < len(template):
        if template[i] != "{":
            out.append(template[i])
            i += 1
            continue
        close = template.find("}", i)
        key = template[i:] if close < 0 else template[i:close + 1]
        if key not in fields:
            raise ValueError(f"unknown placeholder '{key}' (use {PLACEHOLDERS})")
        out.append(fields[key])
        i += len(key)
    name = "".join(out)
    if size is not None and several_sizes and "{size}" not in template:
        slash = name.rfind("/")
        dot = name.rfind(".")
        tag = "-" + fields["{size}"]
        name = name[:dot] + tag + name[dot:] if dot > slash + 1 else name + tag
    return name


def read_url(path: str) -> bytes:
    """The bytes of a URL (s3://, gs://, ...) through fsspec, read as the tool reads a file: the
    signature first, and nothing past what a picture within the pixel limit can take."""
    import fsspec  # installed with Dask; each store needs its own backend

    most = _findrect.most_file_bytes

    def refuse(reason: str) -> DecodeError:
        return DecodeError(f"{path}: {reason}", path, reason)

    with fsspec.open(path, "rb") as f:
        head = f.read(_findrect.signature_bytes)
        try:
            _findrect.check_signature(head)
        except _findrect.ReadFailed as e:
            raise refuse(str(e)) from None
        size = getattr(f, "size", None)
        if isinstance(size, int) and size > most:
            raise refuse(f"file holds more than {most} bytes, more than a picture within the pixel limit")
        data = head + f.read(most + 1 - len(head))
    if len(data) > most:
        raise refuse(f"file holds more than {most} bytes, more than a picture within the pixel limit")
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


def crop_file(path: str, index: int, job: Job, below: str = "") -> Result:
    """The result of one file: the tool's JSON object for it, or {"file", "error"}.

    ``below`` is its path below the folder it was found in, for {rel}.
    """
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
        plan = job.outputs()
        crops = list(analysis.crops(list(job.aspects)).values())  # upright: the pixels written
        # What the result reports: the same, or in the stored pixels (--stored-coordinates).
        report = findrect.Analysis(analysis._core, job.stored_coordinates)
        focus = report.focus
        result: Result = {
            "file": path,
            "picture": {"width": analysis.width, "height": analysis.height, "orientation": analysis.orientation},
            "coordinates": report.coordinates,
            "model": analysis.model,
            "focus": {"x": focus[0], "y": focus[1]},
            "crops": [{"aspect": c.aspect, "x": c.x, "y": c.y, "width": c.width, "height": c.height,
                       "kept": c.kept, "outputs": {}} for c in report.crops(list(job.aspects)).values()],
        }
        if picture is not None and job.template is not None:
            shown = crops if not job.sizes else list(analysis.crops([ratio for ratio, _ in plan]).values())
            thumbnails = []
            for i, ((ratio, size), c) in enumerate(zip(plan, shown)):
                out = output_path(job.template, path, index, c.aspect, size, len(job.sizes) > 1, below)
                if size is None:
                    data, _, _ = _findrect.encode_crop(picture, (c.x, c.y, c.width, c.height), 0, 0, out,
                                                       job.quality)
                    write_atomically(out, data)
                    result["crops"][i]["outputs"]["crop"] = out
                    continue
                data, width, height, enlarged = encode_thumbnail(picture, c, size, job.enlarge, out, job.quality)
                write_atomically(out, data)
                x, y, w, h = report._place((c.x, c.y, c.width, c.height))
                thumbnails.append({"size": f"{size[0]}x{size[1]}", "crop": {"x": x, "y": y, "width": w, "height": h},
                                   "width": width, "height": height, "exact": (width, height) == size,
                                   "enlarged": enlarged, "file": out})
            if thumbnails:
                result["thumbnails"] = thumbnails
        result["outputs"] = {}
        return result
    except (_findrect.ReadFailed, DecodeError) as e:
        return {"file": path, "error": _reason(e)}
    except MemoryError:
        return {"file": path, "error": "not enough memory"}
    except Exception as e:  # one file's failure is its result; the batch goes on
        return {"file": path, "error": _reason(e)}


_heap_ready = False


def crop_batch(items: Sequence[Tuple[Any, ...]], job: Job) -> List[Tuple[int, Result]]:
    """The results of a batch of (index, path) or (index, path, below) items, in the batch's order."""
    global _heap_ready
    if not _heap_ready:  # once per worker process: it crops nothing else
        findrect.keep_freed_memory()
        _heap_ready = True
    return [(item[0], crop_file(item[1], item[0], job, *item[2:])) for item in items]
