// SPDX-License-Identifier: Apache-2.0
// Showing a crop: its border drawn onto the picture.
#ifndef FINDRECT_DRAW_H
#define FINDRECT_DRAW_H

#include <cstdint>
#include <functional>

#include "findrect/crop_rect.h"
#include "findrect/status.h"

namespace findrect {

// Opaque red, the colour of the drawn border.
constexpr uint32_t BorderColour = 0xFFFF0000u;

// Draws the border of rect, two pixels thick, in colour into a packed ARGB
// picture (width pixels per row), in place, by the rule of DrawSalientRect:
// the rectangle's pixels within two of its edge, clipped to the picture (a
// rectangle narrower than 2 or lower than 4 is filled; one wholly outside, or
// with a side below 1, draws nothing). Nothing outside the picture is
// written. kInvalidArgument for null pixels or a side of the picture below 1.
Status DrawCropBorder(uint32_t* argb, int32_t width, int32_t height, CropRect rect, uint32_t colour);

// A run of border pixels on one row: columns begin .. end - 1.
struct BorderSpan {
  int32_t row = 0;
  int32_t begin = 0;
  int32_t end = 0;
};

// Exactly the pixels DrawCropBorder writes for rect in a width x height
// picture, as runs along the rows, top to bottom and left to right, each
// pixel once: for a caller whose pixels live elsewhere (a Java array, tiles)
// and who writes only these. Visits nothing where DrawCropBorder would draw
// nothing.
void ForEachBorderSpan(int32_t width, int32_t height, CropRect rect,
                       const std::function<void(const BorderSpan&)>& visit);

}  // namespace findrect

#endif  // FINDRECT_DRAW_H
