// SPDX-License-Identifier: Apache-2.0
// Encoding of 8-bit RGB pictures as WebP through libwebp, with an ICC
// profile and EXIF carried in the file's own chunks.
#ifndef FINDRECT_IMAGEIO_WEBP_ENCODE_H
#define FINDRECT_IMAGEIO_WEBP_ENCODE_H

#include <cstdint>
#include <vector>

#include "findrect/imageio/picture_metadata.h"
#include "findrect/status.h"

namespace findrect {
namespace imageio {

// Encodes width x height packed R, G, B samples (no padding) into *bytes:
// lossy at quality 0..100, or lossless (quality then sets the effort). The
// ICC profile and the EXIF of metadata, when not empty, go into ICCP and
// EXIF chunks. At most 16383 pixels a side, WebP's own bound. Fails as
// EncodeImage does; *bytes is then empty.
Status EncodeWebp(const uint8_t* rgb, int32_t width, int32_t height, int quality, bool lossless,
                  const PictureMetadata& metadata, std::vector<uint8_t>* bytes);

}  // namespace imageio
}  // namespace findrect

#endif  // FINDRECT_IMAGEIO_WEBP_ENCODE_H
