// SPDX-License-Identifier: Apache-2.0
// Decoding of HEIF pictures (HEIC and AVIF) through libheif.
#ifndef FINDRECT_IMAGEIO_HEIF_DECODE_H
#define FINDRECT_IMAGEIO_HEIF_DECODE_H

#include <cstddef>
#include <cstdint>

#include "findrect/imageio/picture_metadata.h"
#include "findrect/imageio/image_decode.h"
#include "findrect/status.h"

namespace findrect {
namespace imageio {

// Decodes the primary picture of a HEIF file into opaque 8-bit ARGB with the
// file's own transformations (rotation, mirror, clean-aperture crop) applied
// by libheif, so the result is upright; the EXIF orientation of such a file
// only repeats them and is not applied again. Alpha is dropped, deeper
// samples are reduced to 8 bits. The size is checked against maxPixels
// before anything is decoded. The ICC profile and EXIF go to *metadata when
// not null. Fails as image_decode.h says.
Status DecodeHeif(const uint8_t* data, size_t size, uint64_t maxPixels, DecodedImage* out,
                  PictureMetadata* metadata);

// What DecodeHeif would give without decoding a pixel: the primary picture's
// size as shown (after its transforms; orientation 1), with the decoder's
// checks and reasons for a bad file structure or a picture over maxPixels.
// The coded data may still be bad. On failure *out is left zero.
Status ReadHeifHeader(const uint8_t* data, size_t size, uint64_t maxPixels, PictureHeader* out);

}  // namespace imageio
}  // namespace findrect

#endif  // FINDRECT_IMAGEIO_HEIF_DECODE_H
