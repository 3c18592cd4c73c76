// SPDX-License-Identifier: Apache-2.0
#include "crop/crop_search.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "crop/window_search.h"

namespace findrect {
namespace {

bool Contains(const CropRect& outer, const CropRect& inner) {
  return inner.x >= outer.x && inner.y >= outer.y &&
         static_cast<int64_t>(inner.x) + inner.width <= static_cast<int64_t>(outer.x) + outer.width &&
         static_cast<int64_t>(inner.y) + inner.height <= static_cast<int64_t>(outer.y) + outer.height;
}

bool ContainsAll(const CropRect& crop, const std::vector<CropRect>& keep) {
  for (const CropRect& k : keep) {
    if (!Contains(crop, k)) return false;
  }
  return true;
}

CropRect SquareCrop(const uint8_t* map, int32_t workingWidth, int32_t workingHeight, int32_t shift) {
  int32_t x = 0;
  int32_t y = 0;
  int32_t side = 0;
  int32_t sideAgain = 0;
  FindCropWindow(map, workingWidth, workingHeight, &x, &y, &side, &sideAgain);
  return CropRect{x << shift, y << shift, side << shift, sideAgain << shift};
}

// The largest crop of the shape, its sides in full pixels; the caller has
// made sure both are at least 1.
void LargestCrop(int32_t width, int32_t height, AspectRatio aspect, int32_t* cropWidth, int32_t* cropHeight) {
  const int64_t w = width;
  const int64_t h = height;
  if (w * aspect.height >= h * aspect.width) {  // the picture is wider than the shape
    *cropHeight = height;
    *cropWidth = static_cast<int32_t>(h * aspect.width / aspect.height);
  } else {
    *cropWidth = width;
    *cropHeight = static_cast<int32_t>(w * aspect.height / aspect.width);
  }
}

CropRect SlidingCrop(const uint8_t* map, int32_t workingWidth, int32_t workingHeight, int32_t shift,
                     int32_t width, int32_t height, int32_t cropWidth, int32_t cropHeight,
                     const std::vector<CropRect>& keep, bool* kept) {
  const int32_t windowWidth = std::min(cropWidth >> shift, workingWidth);
  const int32_t windowHeight = std::min(cropHeight >> shift, workingHeight);
  *kept = keep.empty();
  if (windowWidth < 1 || windowHeight < 1 || map == nullptr) return CropRect{0, 0, 0, 0};
  // Summed-area table, one row and column of zeros in front.
  const size_t stride = static_cast<size_t>(workingWidth) + 1;
  std::vector<int64_t> area(stride * (static_cast<size_t>(workingHeight) + 1), 0);
  for (int32_t r = 0; r < workingHeight; ++r) {
    int64_t rowSum = 0;
    for (int32_t c = 0; c < workingWidth; ++c) {
      rowSum += map[static_cast<size_t>(r) * static_cast<size_t>(workingWidth) + static_cast<size_t>(c)];
      area[(static_cast<size_t>(r) + 1) * stride + static_cast<size_t>(c) + 1] =
          area[static_cast<size_t>(r) * stride + static_cast<size_t>(c) + 1] + rowSum;
    }
  }
  auto place = [&](int32_t px, int32_t py) {
    // The working offset scaled back, kept inside the picture.
    return CropRect{std::min(px << shift, width - cropWidth), std::min(py << shift, height - cropHeight),
                    cropWidth, cropHeight};
  };
  CropRect best = place(0, 0);
  int64_t bestSum = -1;
  bool bestKeeps = false;
  for (int32_t py = 0; py + windowHeight <= workingHeight; ++py) {
    for (int32_t px = 0; px + windowWidth <= workingWidth; ++px) {
      const size_t top = static_cast<size_t>(py) * stride;
      const size_t bottom = static_cast<size_t>(py + windowHeight) * stride;
      const size_t left = static_cast<size_t>(px);
      const size_t right = static_cast<size_t>(px + windowWidth);
      const int64_t sum = area[bottom + right] - area[top + right] - area[bottom + left] + area[top + left];
      const CropRect candidate = place(px, py);
      const bool keeps = ContainsAll(candidate, keep);
      // A position that keeps everything beats one that does not.
      if ((keeps && !bestKeeps) || (keeps == bestKeeps && sum > bestSum)) {
        best = candidate;
        bestSum = sum;
        bestKeeps = keeps;
      }
    }
  }
  *kept = bestKeeps;
  return best;
}

}  // namespace

Crop SearchCrop(const uint8_t* fusedMap, int32_t workingWidth, int32_t workingHeight, int32_t shift,
                int32_t width, int32_t height, AspectRatio aspect, const std::vector<CropRect>& keep) {
  Crop crop;
  crop.aspect = aspect;
  if (static_cast<int64_t>(width) * aspect.height == static_cast<int64_t>(height) * aspect.width) {
    crop.rect = CropRect{0, 0, width, height};
  } else if (aspect.width == aspect.height) {
    crop.rect = SquareCrop(fusedMap, workingWidth, workingHeight, shift);
  } else {
    int32_t cropWidth = 0;
    int32_t cropHeight = 0;
    LargestCrop(width, height, aspect, &cropWidth, &cropHeight);
    bool kept = true;
    crop.rect = SlidingCrop(fusedMap, workingWidth, workingHeight, shift, width, height, cropWidth, cropHeight,
                            keep, &kept);
  }
  crop.kept = ContainsAll(crop.rect, keep);
  return crop;
}

FocusPoint ComputeFocusPoint(const uint8_t* fusedMap, int32_t workingWidth, int32_t workingHeight,
                             int32_t shift, int32_t width, int32_t height) {
  double total = 0.0;
  double sumX = 0.0;
  double sumY = 0.0;
  if (fusedMap != nullptr) {
    for (int32_t r = 0; r < workingHeight; ++r) {
      for (int32_t c = 0; c < workingWidth; ++c) {
        const double v =
            fusedMap[static_cast<size_t>(r) * static_cast<size_t>(workingWidth) + static_cast<size_t>(c)];
        total += v;
        sumX += v * c;
        sumY += v * r;
      }
    }
  }
  if (total <= 0.0) return FocusPoint{width / 2, height / 2};
  // The centre of working pixel c is full pixel (c + 0.5) x step.
  const double step = std::ldexp(1.0, shift);
  const auto toPicture = [step](double centroid, int32_t side) {
    const double pixel = std::floor((centroid + 0.5) * step);
    return static_cast<int32_t>(std::min(std::max(pixel, 0.0), static_cast<double>(side - 1)));
  };
  return FocusPoint{toPicture(sumX / total, width), toPicture(sumY / total, height)};
}

}  // namespace findrect
