# SPDX-License-Identifier: Apache-2.0
"""findrect.thumbnail: the findrect tool's --size for one picture, in Python."""

from __future__ import annotations

import math
import os
from dataclasses import dataclass
from typing import Any, Iterable, Optional, Tuple, Union

from . import _findrect
from ._files import write_atomically

_FORMATS = {"jpeg": ".jpg", "jpg": ".jpg", "png": ".png", "webp": ".webp"}


@dataclass(frozen=True)
class Thumbnail:
    """One thumbnail: the crop it shows, its own size and its encoded bytes."""

    size: Tuple[int, int]  # as asked
    crop: Any  # the findrect.Crop of the size's ratio, in the picture's coordinates
    width: int  # the thumbnail's own: the size, or the crop's when it is smaller and enlarge is False
    height: int
    data: bytes  # the encoded picture (JPEG, PNG or WebP)
    file: Optional[str] = None  # where it was written, when an output was given
    enlarged: bool = False  # the crop was smaller than the size and was enlarged to it

    @property
    def exact(self) -> bool:
        """Whether the thumbnail is the size asked (False: a smaller crop kept at its own size)."""
        return (self.width, self.height) == self.size


def encode_thumbnail(picture: Any, crop: Any, size: Tuple[int, int], enlarge: bool, name: str,
                     quality: int) -> Tuple[bytes, int, int, bool]:
    """The crop of a picture resampled to size and encoded for name's extension, as the tool's --size:
    (bytes, width, height, enlarged). Unless enlarge, a crop smaller than the size keeps its own."""
    smaller = crop.width < size[0] or crop.height < size[1]
    width, height = (0, 0) if smaller and not enlarge else size
    data, got_w, got_h = _findrect.encode_crop(picture, (crop.x, crop.y, crop.width, crop.height), width, height,
                                               name, quality)
    return data, got_w, got_h, smaller and enlarge


def _size(size: Any) -> Tuple[int, int]:
    """(width, height) of "WxH" or (W, H), through the library's parser, which alone says what is valid."""
    import findrect

    try:
        w, h = findrect.aspect_ratio(size).split(":")
    except TypeError:
        raise TypeError(f"size: expected \"WxH\" or (width, height), got {size!r}") from None
    except ValueError as e:
        raise ValueError(f"size: {e}") from None
    return int(w), int(h)


def thumbnail(image: Any, size: Union[str, Tuple[int, int]], output: Optional[Union[str, "os.PathLike[str]"]] = None,
              *, format: Optional[str] = None, enlarge: bool = True, quality: int = 85, boosts: Iterable[Any] = (),
              keep: Iterable[Any] = (), model: str = "photo") -> Thumbnail:
    """A thumbnail of exactly ``size`` ("1080x1350" or (1080, 1350)), as the findrect tool's --size makes it.

    The crop of the size's ratio (4:5 for 1080x1350) that keeps the most
    salient content is resampled to the size with the tool's Lanczos filter
    and encoded by the tool's encoders, carrying a decoded file's colour
    profile. A crop smaller than the size is enlarged, unless ``enlarge`` is
    False (then it keeps its own size). ``output`` names a file to write
    (.jpg, .jpeg, .png or .webp choose the format; written whole or not at
    all); without one, ``format`` ("jpeg", the default, "png" or "webp")
    chooses. ``quality`` is the JPEG and WebP quality, 1 to 100.
    """
    import findrect

    width, height = _size(size)
    if not isinstance(quality, int) or isinstance(quality, bool) or not 1 <= quality <= 100:
        raise ValueError(f"quality: expected a whole number 1 to 100, got {quality!r}")
    if output is not None:
        name = os.fspath(output)
        if not isinstance(name, str):
            name = os.fsdecode(name)
        if format is not None:
            raise TypeError("format: give either an output file, whose extension chooses, or a format")
    else:
        ext = _FORMATS.get((format or "jpeg").lower()) if isinstance(format, (str, type(None))) else None
        if ext is None:
            raise ValueError(f"format: expected \"jpeg\", \"png\" or \"webp\", got {format!r}")
        name = "thumbnail" + ext
    d = math.gcd(width, height) or 1
    ratio = f"{width // d}:{height // d}"  # the tool's: 1080x1350 is the 4:5 crop
    picture = findrect._inputs.to_picture(image)
    crop = findrect.analyse(picture, boosts, keep, model).crop(ratio)
    data, got_w, got_h, enlarged = encode_thumbnail(picture, crop, (width, height), enlarge, name, quality)
    if output is not None:
        write_atomically(name, data)
    return Thumbnail((width, height), crop, got_w, got_h, data, name if output is not None else None, enlarged)
