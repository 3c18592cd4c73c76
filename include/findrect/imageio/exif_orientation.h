// SPDX-License-Identifier: Apache-2.0
// EXIF orientation: reading the tag from a JPEG's APP1 segment and turning
// decoded pixels upright by it.
#ifndef FINDRECT_IMAGEIO_EXIF_ORIENTATION_H
#define FINDRECT_IMAGEIO_EXIF_ORIENTATION_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "findrect/imageio/pixel_vector.h"

namespace findrect {
namespace imageio {

// The orientation (1..8) that an APP1 payload holds: the bytes after the
// segment length, starting with "Exif\0\0", then a TIFF header ("II" or "MM",
// 42, offset of IFD0) and IFD0 with tag 0x0112. Every offset is checked
// against size; a payload that is not EXIF, is cut short, or holds no valid
// orientation gives 1 (upright).
int ReadExifOrientation(const uint8_t* payload, size_t size);

// True for the orientations (5..8) whose upright picture has width and
// height swapped.
inline bool TurnsSides(int orientation) { return orientation >= 5 && orientation <= 8; }

// Turns a width x height row-major picture upright for an EXIF orientation:
// 2 mirror, 3 rotate 180, 4 flip, 5 transpose, 6 rotate 90 clockwise,
// 7 transverse, 8 rotate 90 counter-clockwise; 5..8 swap width and height.
// Any other value leaves the picture as it is.
void OrientUpright(int orientation, int32_t* width, int32_t* height,
                   PixelVector* pixels);

}  // namespace imageio
}  // namespace findrect

#endif  // FINDRECT_IMAGEIO_EXIF_ORIENTATION_H
