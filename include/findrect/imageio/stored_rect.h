// SPDX-License-Identifier: Apache-2.0
// From the upright picture back to the pixels as the file stores them.
#ifndef FINDRECT_IMAGEIO_STORED_RECT_H
#define FINDRECT_IMAGEIO_STORED_RECT_H

#include <cstdint>

#include "findrect/crop_rect.h"

namespace findrect {
namespace imageio {

// The rectangle of the stored picture whose pixels OrientUpright puts at rect
// of the uprightWidth x uprightHeight upright picture, for an EXIF
// orientation 1..8 (5..8 swap the sides); any other orientation is taken as 1.
// rect must lie inside the upright picture.
CropRect StoredRect(int orientation, int32_t uprightWidth, int32_t uprightHeight, const CropRect& rect);

// The stored picture's size for an upright one.
void StoredSize(int orientation, int32_t uprightWidth, int32_t uprightHeight, int32_t* width, int32_t* height);

}  // namespace imageio
}  // namespace findrect

#endif  // FINDRECT_IMAGEIO_STORED_RECT_H
