// SPDX-License-Identifier: Apache-2.0
// The rectangle overlay behind DrawSalientRect, DrawCropBorder and
// ForEachBorderSpan: which pixels a crop's border covers, and drawing them.
#ifndef FINDRECT_CROP_RECT_OVERLAY_H
#define FINDRECT_CROP_RECT_OVERLAY_H

#include <cstdint>
#include <functional>

namespace findrect {

// The border of the rectangle (x, y, w, h) inside the width x height
// picture, as runs of columns [begin, end) of one row: every pixel of the
// rectangle within two of its edge that lies in the picture, once, top row
// first and left to right. Nothing for a side of the picture or of the
// rectangle below 1, or a rectangle wholly outside.
void ForEachBorderRun(int32_t width, int32_t height, int32_t x, int32_t y, int32_t w, int32_t h,
                      const std::function<void(int32_t row, int32_t begin, int32_t end)>& visit);

// Writes colour into every pixel of ForEachBorderRun's runs (width pixels
// per row). Null pixels change nothing.
void DrawBorder(uint32_t* pixels, int32_t width, int32_t height, int32_t x, int32_t y, int32_t w, int32_t h,
                uint32_t colour);

}  // namespace findrect

#endif
