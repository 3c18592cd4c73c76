// SPDX-License-Identifier: Apache-2.0
// Telling a picture's format from its first bytes, whatever its name says.
#ifndef FINDRECT_IMAGEIO_FORMAT_SNIFF_H
#define FINDRECT_IMAGEIO_FORMAT_SNIFF_H

#include <cstddef>
#include <cstdint>

namespace findrect {
namespace imageio {

enum class PictureFormat { Unknown, Jpeg, Png, Webp, Heif, Tiff };

// JPEG: FF D8 FF. PNG: its 8-byte signature. WebP: "RIFF", a length, "WEBP".
// TIFF: "II*\0" or "MM\0*" (and BigTIFF's 43 in place of 42). HEIF (HEIC,
// AVIF and their sequences): an ftyp box first whose major or compatible
// brands name a still-picture HEIF brand.
PictureFormat SniffFormat(const uint8_t* data, size_t size);

// "JPEG", "PNG", "WebP", "HEIF", "TIFF"; "unknown".
const char* FormatName(PictureFormat format);

}  // namespace imageio
}  // namespace findrect

#endif  // FINDRECT_IMAGEIO_FORMAT_SNIFF_H
