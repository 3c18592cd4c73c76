# SPDX-License-Identifier: Apache-2.0
"""Turns the inputs findrect accepts into the extension's Picture.

Only host types are checked here (what kind of object, dtype, shape); every
rule about the picture itself is the library's.
"""

from __future__ import annotations

import os
import sys
from typing import Any, Callable, NoReturn, Optional, TypeVar, Union

import numpy as np

from . import _findrect

ImageInput = Union["np.ndarray[Any, Any]", "os.PathLike[str]", str, bytes, bytearray, memoryview, Any]


class DecodeError(OSError):
    """A file or a buffer that is not a picture findrect can decode (JPEG, PNG, WebP, HEIF, TIFF).

    ``filename`` is the path given, or None for bytes; ``reason`` the
    decoder's words alone.
    """

    def __init__(self, message: str, filename: Optional[str] = None, reason: Optional[str] = None) -> None:
        super().__init__(message)
        self.filename = filename
        self.reason = reason if reason is not None else message

    def __str__(self) -> str:
        return str(self.args[0])


def _is_pil_image(image: object) -> bool:
    # Pillow is optional: an object can only be a PIL image if PIL is loaded.
    pil = sys.modules.get("PIL.Image")
    return pil is not None and isinstance(image, pil.Image)


def _from_pil(image: Any) -> "np.ndarray[Any, Any]":
    # The pixels as the caller holds them: crops are in this image's own
    # coordinates, so that image.crop(crop.box) is right whatever its EXIF
    # says (ImageOps.exif_transpose first for upright crops).
    if image.mode in ("I;16", "I;16B", "I;16L", "I;16N"):
        # 16-bit grey: keep the high byte, as 16-bit PNG samples become 8-bit.
        grey = (np.asarray(image).astype(np.uint32) >> 8).astype(np.uint8)
        return np.repeat(grey[:, :, None], 3, axis=2)
    if image.mode not in ("RGB", "RGBA"):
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


def file_name(image: Any) -> Optional[str]:
    """The path a str or os.PathLike names, None for anything else."""
    if not isinstance(image, (str, os.PathLike)):
        return None
    path = os.fspath(image)
    return path if isinstance(path, str) else os.fsdecode(path)


def encoded(image: ImageInput) -> Optional[Any]:
    """The bytes of an encoded picture (bytes, bytearray, memoryview), None for anything else."""
    if isinstance(image, memoryview) and not image.c_contiguous:
        return image.tobytes()  # the decoders read one run of bytes
    if isinstance(image, (bytes, bytearray, memoryview)):
        return image
    return None


def raise_decode_error(error: Exception, name: Optional[str]) -> "NoReturn":
    raise DecodeError(f"{name if name is not None else 'image'}: {error}", name, str(error)) from None


T = TypeVar("T")


def decode_source(image: ImageInput, from_path: Callable[[str], T], from_bytes: Callable[[Any], T]) -> Optional[T]:
    """from_path(path) for a path, from_bytes(data) for bytes, None for a picture in memory.

    A path is read by the extension as the tool reads one (regular files
    only, the signature first, no more bytes than a picture within the pixel
    limit takes); what it cannot decode is raised as DecodeError naming it.
    """
    path = file_name(image)
    data = None if path is not None else encoded(image)
    try:
        if path is not None:
            return from_path(path)
        if data is not None:
            return from_bytes(data)
    except _findrect.ReadFailed as e:
        raise_decode_error(e, path)
    return None


def to_picture(image: ImageInput, argument: str = "image") -> _findrect.Picture:
    """The picture of any accepted input: a file or bytes decoded and turned upright, as the tool would see it;
    pixels in memory as they are."""
    if isinstance(image, _findrect.Picture):
        return image
    picture = decode_source(image, _findrect.Picture.read, _findrect.Picture.decode)
    if picture is not None:
        return picture
    if isinstance(image, np.ndarray):
        return from_array(image, argument)
    if _is_pil_image(image):
        return from_array(_from_pil(image), argument)
    raise TypeError(
        f"{argument}: expected a numpy array, a PIL image, a path or the bytes of a picture file, "
        f"got {type(image).__name__}")
