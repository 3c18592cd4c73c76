# SPDX-License-Identifier: Apache-2.0
"""Turns the inputs findrect accepts into the extension's Picture.

Only host types are checked here (what kind of object, dtype, shape); every
rule about the picture itself is the library's.
"""

from __future__ import annotations

import os
import sys
from typing import Any, NoReturn, Optional, Tuple, Union

import numpy as np

from . import _findrect

ImageInput = Union["np.ndarray[Any, Any]", "os.PathLike[str]", str, bytes, bytearray, memoryview, Any]


class DecodeError(OSError):
    """A file or a buffer that is not a JPEG or PNG findrect can decode.

    ``filename`` is the path given, or None for bytes.
    """

    def __init__(self, message: str, filename: Optional[str] = None) -> None:
        super().__init__(message)
        self.filename = filename

    def __str__(self) -> str:
        return str(self.args[0])


def _is_pil_image(image: object) -> bool:
    # Pillow is optional: an object can only be a PIL image if PIL is loaded.
    pil = sys.modules.get("PIL.Image")
    return pil is not None and isinstance(image, pil.Image)


def _from_pil(image: Any) -> "np.ndarray[Any, Any]":
    from PIL import ImageOps

    # The tool turns JPEGs upright by their EXIF orientation and reads none
    # from a PNG; a picture made in memory may carry one of its own.
    if image.format != "PNG":
        image = ImageOps.exif_transpose(image)
    if image.mode in ("I;16", "I;16B", "I;16L", "I;16N"):
        # 16-bit grey: keep the high byte, as 16-bit PNG samples become 8-bit.
        grey = (np.asarray(image).astype(np.uint32) >> 8).astype(np.uint8)
        return np.repeat(grey[:, :, None], 3, axis=2)
    if image.mode != "RGB":
        image = image.convert("RGB")
    return np.asarray(image)


def from_array(array: "np.ndarray[Any, Any]", argument: str = "image") -> _findrect.Picture:
    if array.dtype != np.uint8:
        raise TypeError(f"{argument}: expected a uint8 array, got dtype {array.dtype}")
    if array.ndim != 3 or array.shape[2] not in (3, 4):
        raise ValueError(
            f"{argument}: expected shape (height, width, 3) for RGB or (height, width, 4) for RGBA, "
            f"got {array.shape}")
    height, width, channels = array.shape
    # The library reads rows in place at any distance apart, but each row's
    # pixels must be packed: copy only an array whose rows are not.
    if array.strides[2] != 1 or array.strides[1] != channels or (
            height > 1 and array.strides[0] < width * channels):
        array = np.ascontiguousarray(array)
    return _findrect.Picture.from_array(array)


def read_path(image: Union[str, "os.PathLike[str]"]) -> Tuple[bytes, str]:
    """The bytes of a file and its name; OSError subclasses name the file themselves."""
    path = os.fspath(image)
    if not isinstance(path, str):
        path = os.fsdecode(path)
    with open(path, "rb") as f:
        return f.read(), path


def encoded(image: ImageInput) -> Optional[Tuple[Any, Optional[str]]]:
    """(data, file name or None) for a path or bytes, None for a picture in memory."""
    if isinstance(image, (str, os.PathLike)):
        return read_path(image)
    if isinstance(image, memoryview) and not image.c_contiguous:
        return image.tobytes(), None  # the decoders read one run of bytes
    if isinstance(image, (bytes, bytearray, memoryview)):
        return image, None
    return None


def raise_decode_error(error: Exception, name: Optional[str]) -> "NoReturn":
    raise DecodeError(f"{name if name is not None else 'image'}: {error}", name) from None


def to_picture(image: ImageInput, argument: str = "image") -> _findrect.Picture:
    """The picture of any accepted input, upright, as the tool would see it."""
    if isinstance(image, _findrect.Picture):
        return image
    source = encoded(image)
    if source is not None:
        try:
            return _findrect.Picture.decode(source[0])
        except _findrect.ReadFailed as e:
            raise_decode_error(e, source[1])
    if isinstance(image, np.ndarray):
        return from_array(image, argument)
    if _is_pil_image(image):
        return from_array(_from_pil(image), argument)
    raise TypeError(
        f"{argument}: expected a numpy array, a PIL image, a path or the bytes of a JPEG or PNG file, "
        f"got {type(image).__name__}")
