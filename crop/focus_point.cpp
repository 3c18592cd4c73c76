// SPDX-License-Identifier: Apache-2.0
#include "crop/crop_search.h"

#include <algorithm>
#include <cstddef>

#include "crop/window_search.h"

namespace findrect {

FocusPoint ComputeFocusPoint(const uint8_t* fusedMap, int32_t workingWidth, int32_t workingHeight,
                             int32_t shift, int32_t width, int32_t height, AnalysisModel model) {
  const int32_t mapW = std::max(workingWidth, 0);
  const int32_t mapH = std::max(workingHeight, 0);
  if (fusedMap == nullptr || mapW == 0 || mapH == 0) {
    return FocusPoint{std::max(width, 0) >> 1, std::max(height, 0) >> 1};
  }
  int32_t wx = 0;
  int32_t wy = 0;
  int32_t ww = mapW;
  int32_t wh = mapH;
  // A square picture is never searched: its crop, and so its window, is whole.
  if (width != height) {
    if (model == AnalysisModel::kPhoto) {
      FindPhotoCropWindow(fusedMap, mapW, mapH, &wx, &wy, &ww, &wh);
    } else {
      FindCropWindow(fusedMap, mapW, mapH, &wx, &wy, &ww, &wh);
    }
  }

  // Sums in twice the working grid (2 x column + 1 is the block's centre),
  // 64 bits: the sums reach 255 x 500 x 500 x 1000, shifted by the step below.
  int64_t mass = 0;
  int64_t sumX = 0;
  int64_t sumY = 0;
  for (int32_t r = wy; r < wy + wh; ++r) {
    const uint8_t* row = fusedMap + static_cast<size_t>(r) * static_cast<size_t>(mapW);
    for (int32_t col = wx; col < wx + ww; ++col) {
      const int64_t v = row[col];
      mass += v;
      sumX += v * (2 * int64_t{col} + 1);
      sumY += v * (2 * int64_t{r} + 1);
    }
  }
  // Back to picture pixels: doubled coordinate x step / 2, rounded down.
  int64_t fx = ((2 * int64_t{wx} + ww) << shift) >> 1;  // the window's centre
  int64_t fy = ((2 * int64_t{wy} + wh) << shift) >> 1;
  if (mass > 0) {
    fx = (sumX << shift) / (2 * mass);
    fy = (sumY << shift) / (2 * mass);
  }
  return FocusPoint{static_cast<int32_t>(std::clamp<int64_t>(fx, 0, int64_t{width} - 1)),
                    static_cast<int32_t>(std::clamp<int64_t>(fy, 0, int64_t{height} - 1))};
}

}  // namespace findrect
