// SPDX-License-Identifier: Apache-2.0
#include "crop/rect_overlay.h"

#include <algorithm>
#include <cstddef>

namespace findrect {

// The border is the set of rectangle pixels within two of its edge. For
// w >= 2 and h >= 4 that is exactly the top band, the side bands and the
// bottom band; a narrower or lower rectangle is filled, and nothing outside
// the rectangle or the picture is touched. Bounds are 64-bit so that x + w
// and friends cannot wrap.
void DrawBorder(uint32_t* pixels, int32_t width, int32_t height, int32_t x, int32_t y, int32_t w, int32_t h,
                uint32_t colour) {
  if (pixels == nullptr || width < 1 || height < 1 || w < 1 || h < 1) return;
  const int64_t left = x;
  const int64_t top = y;
  const int64_t right = left + w;  // one past the last column
  const int64_t bottom = top + h;  // one past the last row
  const int64_t colBegin = std::max<int64_t>(left, 0);
  const int64_t colEnd = std::min<int64_t>(right, width);
  const int64_t rowBegin = std::max<int64_t>(top, 0);
  const int64_t rowEnd = std::min<int64_t>(bottom, height);
  if (colBegin >= colEnd || rowBegin >= rowEnd) return;

  const int64_t sideColumns[4] = {left, left + 1, right - 2, right - 1};
  for (int64_t r = rowBegin; r < rowEnd; ++r) {
    uint32_t* row = pixels + static_cast<size_t>(r) * static_cast<size_t>(width);
    if (r < top + 2 || r >= bottom - 2) {
      std::fill(row + colBegin, row + colEnd, colour);
    } else {
      for (int64_t c : sideColumns) {
        if (c >= colBegin && c < colEnd) row[c] = colour;
      }
    }
  }
}

}  // namespace findrect
