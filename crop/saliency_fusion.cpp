// SPDX-License-Identifier: Apache-2.0
#include "crop/saliency_fusion.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "meanshift/fused_multiply_add.h"

namespace findrect {

void ComputePositionPrior(uint8_t* prior, int32_t width, int32_t height, const std::vector<Boost>& rects) {
  if (prior == nullptr || width <= 0 || height <= 0) return;
  const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
  if (rects.empty()) {
    for (size_t i = 0; i < n; ++i) prior[i] = 0;
    return;
  }
  std::vector<double> sums(n, 0.0);
  double largest = 0.0;
  size_t i = 0;
  for (int32_t row = 0; row < height; ++row) {
    for (int32_t col = 0; col < width; ++col, ++i) {
      double sum = 0.0;
      for (const Boost& boost : rects) {
        const CropRect& r = boost.rect;
        // A side of 0 would make the spread 0 and the bump 0/0.
        if (r.width < 1 || r.height < 1) continue;
        const int64_t cx = static_cast<int64_t>(r.x) + (r.width >> 1);
        const int64_t cy = static_cast<int64_t>(r.y) + (r.height >> 1);
        const int64_t dx = col - cx;
        const int64_t dy = row - cy;
        // The horizontal distance counts twice; the spread comes from the
        // width alone, in both directions.
        const int64_t q = dy * dy + 2 * dx * dx;
        const double e = static_cast<double>(q) / (r.width * (r.width * 1.5));
        const float g = std::exp(-static_cast<float>(e));
        const float contribution = static_cast<float>(r.height) * g;
        // A weight of 1 multiplies exactly, so unweighted sums stay as they were.
        sum += static_cast<double>(contribution) * boost.weight;
      }
      sums[i] = sum;
      if (sum > largest) largest = sum;
    }
  }
  for (i = 0; i < n; ++i) {
    prior[i] = largest > 0.0 ? static_cast<uint8_t>(static_cast<int32_t>((sums[i] * 255.0) / largest)) : uint8_t{0};
  }
}

namespace {

// The largest value becomes 255; an all-zero map stays zero.
void StretchToFullRange(uint8_t* map, size_t n, int32_t largest) {
  if (largest == 0) return;
  for (size_t i = 0; i < n; ++i) {
    map[i] = static_cast<uint8_t>((map[i] * 255) / largest);
  }
}

}  // namespace

void FuseSaliency(const uint8_t* planes, const uint8_t* prior, int32_t width, int32_t height,
                  uint8_t* fused) {
  if (planes == nullptr || prior == nullptr || fused == nullptr) return;
  if (width <= 0 || height <= 0) return;
  const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
  const uint8_t* plane0 = planes;
  const uint8_t* plane1 = planes + n;
  const uint8_t* plane2 = planes + 2 * n;
  int32_t largest = 0;
  for (size_t i = 0; i < n; ++i) {
    const int32_t s = plane0[i] + plane1[i] + plane2[i];
    const double t = (s * 0.4) / 3.0;  // multiply first, then divide
    // One rounding: at prior 255 and planes 255 this is exactly 255.0.
    const double v = FusedMultiplyAdd(static_cast<double>(prior[i]), 0.6, t);
    // prior[i] is read before fused[i] is written: the two may alias.
    fused[i] = static_cast<uint8_t>(static_cast<int32_t>(v));
    if (fused[i] > largest) largest = fused[i];
  }
  StretchToFullRange(fused, n, largest);
}

void FusePhotoSaliency(const uint8_t* planes, const uint8_t* prior, int32_t width, int32_t height,
                       uint8_t* fused) {
  if (planes == nullptr || prior == nullptr || fused == nullptr) return;
  if (width <= 0 || height <= 0) return;
  const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
  const uint8_t* plane0 = planes;
  const uint8_t* plane1 = planes + n;
  int32_t largest = 0;
  for (size_t i = 0; i < n; ++i) {
    // At most (6 x 255 + 2 x 510) / 10 = 255; prior[i] is read before fused[i] is written.
    const int32_t v = (6 * prior[i] + 2 * (plane0[i] + plane1[i])) / 10;
    fused[i] = static_cast<uint8_t>(v);
    largest = std::max(largest, v);
  }
  StretchToFullRange(fused, n, largest);
}

}  // namespace findrect
