// SPDX-License-Identifier: Apache-2.0
// What a decoder keeps of a picture besides its pixels: the colour profile,
// which outputs carry so that colours stay as they were, and the EXIF block,
// which outputs carry only when asked to.
#ifndef FINDRECT_IMAGEIO_PICTURE_METADATA_H
#define FINDRECT_IMAGEIO_PICTURE_METADATA_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace findrect {
namespace imageio {

struct PictureMetadata {
  std::vector<uint8_t> icc;   // an ICC profile as embedded; empty: none
  std::vector<uint8_t> exif;  // "Exif\0\0" then the TIFF header and IFDs; empty: none
};

// The EXIF block in the form PictureMetadata holds it, from either form that
// files carry: with the "Exif\0\0" prefix (JPEG, some WebP writers) or
// starting at the TIFF header (WebP, PNG's eXIf). Anything else gives empty.
std::vector<uint8_t> NormaliseExif(const uint8_t* data, size_t size);

}  // namespace imageio
}  // namespace findrect

#endif  // FINDRECT_IMAGEIO_PICTURE_METADATA_H
