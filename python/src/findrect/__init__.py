# SPDX-License-Identifier: Apache-2.0
"""Smart crops of photos: the crop of any aspect ratio that keeps the most salient content.

Every function takes the picture as a numpy ``uint8`` array (H x W x 3 RGB or
H x W x 4 RGBA) or a ``PIL.Image.Image`` (any mode), whose pixels are taken
as they are, so crops are in that picture's own coordinates; or a path, or
the bytes of a JPEG, PNG, WebP, HEIF or TIFF file, decoded by the same
decoders as the ``findrect`` tool and turned upright by their EXIF
orientation (the crops equal the tool's; ``stored_coordinates=True`` gives
them in the file's stored pixels, as the tool's --stored-coordinates).

>>> import findrect
>>> from PIL import Image
>>> photo = Image.open("photo.jpg")
>>> photo.crop(findrect.crop(photo, aspect="16:9").box)  # doctest: +SKIP

The analysis runs without the GIL, so threads crop pictures in parallel.
Bad arguments raise TypeError or ValueError naming the argument; a file
that cannot be decoded raises DecodeError, an OSError.
"""

from __future__ import annotations

import warnings
from dataclasses import dataclass
from typing import Any, Dict, Iterable, List, Sequence, Tuple, Union

import numpy as np

from . import _findrect
from ._inputs import DecodeError, ImageInput, decode_source, to_picture
from ._thumbnail import Thumbnail, thumbnail

__all__ = ["Analysis", "Aspect", "Boost", "Crop", "DecodeError", "IgnoredBoostWarning", "Rect", "Thumbnail",
           "analyse", "aspect_ratio", "crop", "crops", "draw", "keep_freed_memory", "thumbnail", "__version__"]
__version__: str = _findrect.__version__

# A rectangle (x, y, width, height) in pixels of the picture (upright, for a file).
Rect = Tuple[int, int, int, int]
# An aspect ratio: "16:9", "16x9", (16, 9) or [16, 9].
Aspect = Union[str, Tuple[int, int], Sequence[int]]
# A boost: a rectangle, or a rectangle and its weight (finite, above 0; default 1).
Boost = Union[Rect, Tuple[int, int, int, int, float]]


def keep_freed_memory() -> bool:
    """Tunes this process's C heap (glibc) for cropping many pictures; True if it could.

    Each analysis allocates and frees tens of megabytes of working buffers,
    which glibc would otherwise map afresh and give back every time (about a
    sixth of the time of a 1920 x 1080 crop goes to page faults). Afterwards
    blocks below 32 MB stay in the heap when freed, as in the findrect tool.
    For batch processes: the memory stays with the process. The workers of
    findrect.distributed call it themselves.
    """
    return bool(_findrect.keep_freed_memory())


class IgnoredBoostWarning(UserWarning):
    """A boost lay wholly outside the picture, so the analysis left it out."""


@dataclass(frozen=True)
class Crop:
    """A crop rectangle, for one aspect ratio, in pixels of the picture as passed (an array or a Pillow
    image), or of a decoded file upright (stored, with ``stored_coordinates=True``)."""

    x: int
    y: int
    width: int
    height: int
    aspect: str = "1:1"  # the ratio as the library writes it ("16:9")
    kept: bool = True  # False if the keep rectangles could not all fit in a crop of this shape

    @property
    def box(self) -> Tuple[int, int, int, int]:
        """Pillow's ``(left, upper, right, lower)``, for ``Image.crop``."""
        return (self.x, self.y, self.x + self.width, self.y + self.height)


_INT32 = (-(1 << 31), (1 << 31) - 1)


def _int32s(values: Sequence[Any]) -> bool:
    """Whole numbers with a 32-bit form, as the library's rectangles hold them."""
    return all(isinstance(v, (int, np.integer)) and not isinstance(v, bool) and _INT32[0] <= v <= _INT32[1]
               for v in values)


def _boosts(boosts: Iterable[Boost]) -> List[Tuple[int, int, int, int, float]]:
    out = []
    for i, b in enumerate(boosts):
        try:
            values = tuple(b)
        except TypeError:
            raise TypeError(f"boosts[{i}]: expected (x, y, width, height[, weight]), got {b!r}") from None
        if len(values) not in (4, 5) or not _int32s(values[:4]) or (
                len(values) == 5 and not isinstance(values[4], (int, float, np.integer, np.floating))):
            raise TypeError(f"boosts[{i}]: expected (x, y, width, height[, weight]), 32-bit integers and a number, "
                            f"got {b!r}")
        weight = float(values[4]) if len(values) == 5 else 1.0
        out.append((int(values[0]), int(values[1]), int(values[2]), int(values[3]), weight))
    return out


def _rects(rects: Iterable[Rect], argument: str) -> List[Tuple[int, int, int, int]]:
    out = []
    for i, r in enumerate(rects):
        try:
            values = tuple(r)
        except TypeError:
            values = ()
        if len(values) != 4 or not _int32s(values):
            raise TypeError(f"{argument}[{i}]: expected (x, y, width, height) of 32-bit integers, got {r!r}")
        out.append((int(values[0]), int(values[1]), int(values[2]), int(values[3])))
    return out


def _aspect_text(aspect: Any, argument: str = "aspect") -> str:
    """The ratio as text for the library's parser, which alone decides what is valid."""
    if isinstance(aspect, str):
        return aspect
    if isinstance(aspect, (tuple, list)) and len(aspect) == 2 and all(
            isinstance(v, (int, np.integer)) and not isinstance(v, bool) for v in aspect):
        return f"{aspect[0]}:{aspect[1]}"
    raise TypeError(f"{argument}: expected a ratio such as \"16:9\" or (16, 9), got {aspect!r}")


def _aspect_key(aspect: Any) -> Any:
    """A ratio as given, as a dictionary key: a list becomes a tuple."""
    return tuple(aspect) if isinstance(aspect, list) else aspect


def aspect_ratio(text: Aspect) -> str:
    """The ratio as the library writes it: "16x9", "16:9" and (16, 9) give "16:9"; ValueError for a bad one."""
    return str(_findrect.canonical_aspect(_aspect_text(text)))


def _aspects(aspects: Union[Aspect, Sequence[Aspect]]) -> List[Any]:
    """The ratios asked for: one ratio (a string, or a pair of numbers) or a sequence of them."""
    if isinstance(aspects, str) or (isinstance(aspects, tuple) and len(aspects) == 2 and all(
            isinstance(v, (int, np.integer)) and not isinstance(v, bool) for v in aspects)):
        return [aspects]
    try:
        out = list(aspects)
    except TypeError:
        raise TypeError(f"aspects: expected ratios such as \"16:9\" or (16, 9), got {aspects!r}") from None
    for a in out:
        _aspect_text(a, "aspects")
    return out


class Analysis:
    """One analysis of a picture: crops for any ratios and the maps it saw.

    The maps are at the working size (the picture halved until its long side
    is at most 500): ``fused_map`` (H x W, uint8), ``planes`` (3 x H x W,
    uint8, the three saliency levels) and ``labels`` (H x W, int32, the
    segment of each working pixel, 1..``region_count``).
    """

    def __init__(self, core: Any, stored_coordinates: bool = False) -> None:
        self._core = core
        self._stored = bool(stored_coordinates)

    def _place(self, rect: Tuple[int, int, int, int]) -> Tuple[int, int, int, int]:
        if not self._stored or self.orientation == 1:
            return rect
        return tuple(_findrect.stored_rect(self.orientation, self.width, self.height, rect))  # type: ignore

    @property
    def coordinates(self) -> str:
        """Which pixels the crops and the focus are in: "upright" (a file turned upright by its EXIF
        orientation, or a picture in memory as passed) or "stored" (the file's pixels as stored)."""
        return "stored" if self._stored else "upright"

    @property
    def width(self) -> int:
        """Width of the picture (of a file: upright)."""
        return int(self._core.width)

    @property
    def height(self) -> int:
        """Height of the picture (of a file: upright)."""
        return int(self._core.height)

    @property
    def step(self) -> int:
        """The reduction step: working pixel (r, c) is picture pixel (r x step, c x step)."""
        return int(self._core.step)

    @property
    def orientation(self) -> int:
        """The EXIF orientation (1..8) a decoded file was turned upright by; 1 for pictures in memory,
        whose pixels are taken as they are."""
        return int(self._core.orientation)

    @property
    def region_count(self) -> int:
        """How many regions the segmenter found."""
        return int(self._core.region_count)

    @property
    def model(self) -> str:
        """The model the analysis ran: "seed" or "photo"."""
        return str(self._core.model)

    @property
    def focus(self) -> Tuple[int, int]:
        """(x, y): the centre of the salient content, in the crops' coordinates."""
        x, y = self._core.focus
        return self._place((x, y, 1, 1))[:2]

    @property
    def ignored_boosts(self) -> List[Tuple[int, int, int, int, float]]:
        """The boosts that lay wholly outside the picture, which the analysis left out."""
        return list(self._core.ignored_boosts)

    @property
    def fused_map(self) -> "np.ndarray[Any, np.dtype[np.uint8]]":
        return self._core.fused_map  # type: ignore[no-any-return]

    @property
    def planes(self) -> "np.ndarray[Any, np.dtype[np.uint8]]":
        return self._core.planes  # type: ignore[no-any-return]

    @property
    def labels(self) -> "np.ndarray[Any, np.dtype[np.int32]]":
        return self._core.labels  # type: ignore[no-any-return]

    def crop(self, aspect: Aspect = "1:1") -> Crop:
        """The crop for one ratio, such as "16:9", "4x5" or (16, 9)."""
        return self.crops([aspect])[_aspect_key(aspect)]

    def crops(self, aspects: Union[Aspect, Sequence[Aspect]] = ("1:1", "16:9")) -> Dict[Any, Crop]:
        """The crop for each ratio, keyed by the ratio as given (a list as a tuple)."""
        asked = _aspects(aspects)
        found = self._core.crops([_aspect_text(a) for a in asked])
        return {_aspect_key(given): Crop(*self._place((x, y, w, h)), name, kept)
                for given, (name, x, y, w, h, kept) in zip(asked, found)}


def _model(model: str) -> str:
    """The model's name, refused (ValueError, in the library's words) before any picture is read."""
    if not isinstance(model, str):
        raise TypeError(f"model: expected \"seed\" or \"photo\", got {model!r}")
    _findrect.check_model(model)
    return model


def analyse(image: ImageInput, boosts: Iterable[Boost] = (), keep: Iterable[Rect] = (), model: str = "photo",
            stored_coordinates: bool = False) -> Analysis:
    """Runs the analysis once; ask the result for crops of any ratios and for its maps.

    ``boosts`` lean the crops toward rectangles that matter (faces, a
    product): each is clipped to the picture, and one wholly outside is left
    out with an IgnoredBoostWarning. ``keep`` rectangles must lie in every
    crop whose shape can hold them (``Crop.kept`` says whether it does).
    Both are in pixels of the picture as the analysis sees it (a file
    upright). ``model`` is "photo" (the default: tuned on photographs, a
    subject near an edge or isolated by depth of field keeps its weight) or
    "seed" (the library's first model, the findrect tool's before 0.2);
    another name raises ValueError. ``stored_coordinates`` gives the crops and the
    focus of a file in its stored pixels, before its EXIF orientation.
    """
    boost_list = _boosts(boosts)
    keep_list = _rects(keep, "keep")
    name = _model(model)
    # A file or bytes: only the pixels the analysis reads are kept while decoding.
    core = decode_source(image, lambda path: _findrect.analyse_file(path, boost_list, keep_list, name),
                         lambda data: _findrect.analyse_encoded(data, boost_list, keep_list, name))
    if core is None:
        core = _findrect.analyse(to_picture(image), boost_list, keep_list, name)
    result = Analysis(core, stored_coordinates)
    for b in result.ignored_boosts:
        warnings.warn(f"boost {b[:4]} lies wholly outside the {result.width}x{result.height} picture and was "
                      "left out", IgnoredBoostWarning, stacklevel=2)
    return result


def crop(image: ImageInput, aspect: Aspect = "1:1", boosts: Iterable[Boost] = (), keep: Iterable[Rect] = (),
         model: str = "photo", stored_coordinates: bool = False) -> Crop:
    """The best crop of ``image`` for one aspect ratio ("1:1", "16:9", "4x5", (16, 9), ...)."""
    aspect_ratio(aspect)  # a bad ratio is refused before the picture is read
    return analyse(image, boosts, keep, model, stored_coordinates).crop(aspect)


def crops(image: ImageInput, aspects: Sequence[Aspect] = ("1:1", "16:9"), boosts: Iterable[Boost] = (),
          keep: Iterable[Rect] = (), model: str = "photo", stored_coordinates: bool = False) -> Dict[Any, Crop]:
    """The best crop for each ratio, from one analysis, keyed by the ratio as given (a list as a tuple)."""
    for a in _aspects(aspects):
        aspect_ratio(a)
    return analyse(image, boosts, keep, model, stored_coordinates).crops(aspects)


def draw(image: ImageInput, crop: Crop) -> "np.ndarray[Any, np.dtype[np.uint8]]":
    """The picture (a file upright) as an H x W x 3 RGB array with the crop's two-pixel red border."""
    rect = (crop.x, crop.y, crop.width, crop.height) if isinstance(crop, Crop) else crop
    try:
        values = tuple(rect)
    except TypeError:
        values = ()
    if len(values) != 4 or not _int32s(values):
        raise TypeError(f"crop: expected a Crop or (x, y, width, height) of 32-bit integers, got {crop!r}")
    x, y, w, h = (int(v) for v in values)
    return _findrect.draw(to_picture(image), (x, y, w, h))
