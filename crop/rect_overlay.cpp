// SPDX-License-Identifier: Apache-2.0
#include "crop/rect_overlay.h"

#include <algorithm>
#include <cstddef>

namespace findrect {

// The border is the set of rectangle pixels within two of its edge. For
// w >= 2 and h >= 4 that is exactly the top band, the side bands and the
// bottom band; a narrower or lower rectangle is filled, and nothing outside
// the rectangle or the picture is covered. Bounds are 64-bit so that x + w
// and friends cannot wrap; every run lies inside the picture, so its ends
// fit in 32 bits.
void ForEachBorderRun(int32_t width, int32_t height, int32_t x, int32_t y, int32_t w, int32_t h,
                      const std::function<void(int32_t row, int32_t begin, int32_t end)>& visit) {
  if (width < 1 || height < 1 || w < 1 || h < 1) return;
  const int64_t left = x;
  const int64_t top = y;
  const int64_t right = left + w;  // one past the last column
  const int64_t bottom = top + h;  // one past the last row
  const int64_t colBegin = std::max<int64_t>(left, 0);
  const int64_t colEnd = std::min<int64_t>(right, width);
  const int64_t rowBegin = std::max<int64_t>(top, 0);
  const int64_t rowEnd = std::min<int64_t>(bottom, height);
  if (colBegin >= colEnd || rowBegin >= rowEnd) return;

  // The two side bands between the top and bottom bands, clipped; under 4
  // wide they meet or overlap and make one run.
  const int64_t leftBegin = colBegin, leftEnd = std::min(left + 2, colEnd);
  const int64_t rightBegin = std::max(right - 2, colBegin), rightEnd = colEnd;
  const auto run = [&](int64_t r, int64_t b, int64_t e) {
    if (b < e) visit(static_cast<int32_t>(r), static_cast<int32_t>(b), static_cast<int32_t>(e));
  };
  for (int64_t r = rowBegin; r < rowEnd; ++r) {
    if (r < top + 2 || r >= bottom - 2) {
      run(r, colBegin, colEnd);
    } else if (rightBegin <= leftEnd) {
      run(r, leftBegin, rightEnd);
    } else {
      run(r, leftBegin, leftEnd);
      run(r, rightBegin, rightEnd);
    }
  }
}

void DrawBorder(uint32_t* pixels, int32_t width, int32_t height, int32_t x, int32_t y, int32_t w, int32_t h,
                uint32_t colour) {
  if (pixels == nullptr) return;
  ForEachBorderRun(width, height, x, y, w, h, [&](int32_t r, int32_t begin, int32_t end) {
    uint32_t* row = pixels + static_cast<size_t>(r) * static_cast<size_t>(width);
    std::fill(row + begin, row + end, colour);
  });
}

}  // namespace findrect
