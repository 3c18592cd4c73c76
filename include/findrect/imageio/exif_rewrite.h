// SPDX-License-Identifier: Apache-2.0
// Making a picture's EXIF fit the upright output it is copied into.
#ifndef FINDRECT_IMAGEIO_EXIF_REWRITE_H
#define FINDRECT_IMAGEIO_EXIF_REWRITE_H

#include <cstdint>
#include <vector>

namespace findrect {
namespace imageio {

// Sets the orientation tag (0x0112) of IFD0 and, if present, of IFD1 (the
// embedded thumbnail's) to 1 in an EXIF block held as PictureMetadata holds
// it ("Exif\0\0", TIFF header, IFDs), in place and in the block's own byte
// order: the output is already upright, so a viewer must not turn it again.
// A block that is cut short or malformed is left as it is from the first
// bad offset on; false when it is not EXIF at all.
bool ResetExifOrientation(std::vector<uint8_t>* exif);

}  // namespace imageio
}  // namespace findrect

#endif  // FINDRECT_IMAGEIO_EXIF_REWRITE_H
