// SPDX-License-Identifier: Apache-2.0
// The rectangle overlay behind DrawSalientRect and DrawCropBorder.
#ifndef FINDRECT_CROP_RECT_OVERLAY_H
#define FINDRECT_CROP_RECT_OVERLAY_H

#include <cstdint>

namespace findrect {

// Writes colour into every pixel of the rectangle (x, y, w, h) that lies
// within two of its edge and inside the width x height picture (width pixels
// per row). Null pixels, a side of the picture or of the rectangle below 1,
// or a rectangle wholly outside change nothing.
void DrawBorder(uint32_t* pixels, int32_t width, int32_t height, int32_t x, int32_t y, int32_t w, int32_t h,
                uint32_t colour);

}  // namespace findrect

#endif
