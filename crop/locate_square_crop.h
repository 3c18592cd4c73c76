// SPDX-License-Identifier: Apache-2.0
// Reduction and sampling of the crop locator (WorkingGeometryFor and the
// picture views build on them).
#ifndef FINDRECT_CROP_LOCATE_SQUARE_CROP_H
#define FINDRECT_CROP_LOCATE_SQUARE_CROP_H

#include <cstdint>

#include "findrect/picture.h"

namespace findrect {

// The number of halvings k that bring the long side of a width x height
// picture to at most MaxWorkingSide; the working picture is
// (width >> k) x (height >> k) and the reduction step 1 << k.
int32_t ReductionShift(int32_t width, int32_t height);

// Plain subsampling into a BgrImage: reduced pixel (r, c) is full pixel
// (r x step, c x step) of a picture fullWidth pixels wide, stored as blue,
// green, red at byte r x stride + 3c. Alpha is dropped; the last
// fullWidth - reducedWidth x step columns (and the rows below
// reducedHeight x step) are never read.
void SampleBgrImage(const uint32_t* pixels, int32_t fullWidth, int32_t step, uint8_t* bgr,
                    int32_t reducedWidth, int32_t reducedHeight, int32_t stride);

}  // namespace findrect

#endif
