// SPDX-License-Identifier: Apache-2.0
// Region labelling: 8-connected flood fill over the filtered features.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "meanshift/ms_image_processor.h"

namespace findrect {

namespace {

// Column and row steps of neighbourStep, same order: E, NE, N, NW, W, SW, S, SE.
constexpr int kStepX[8] = {1, 1, 0, -1, -1, -1, 0, 1};
constexpr int kStepY[8] = {0, -1, -1, -1, 0, 1, 1, 1};

}  // namespace

void msImageProcessor::LabelRegions() {
  const int64_t width = latticeWidth;
  for (int k = 0; k < 8; ++k) neighbourStep[k] = kStepX[k] + width * kStepY[k];
  if (latticeSize <= 0) {
    regionTotal = 0;
    return;
  }
  const size_t n = static_cast<size_t>(rangeDims);
  for (int32_t p = 0; p < latticeSize; ++p) {
    pixelLabel[static_cast<size_t>(p)] = -1;
    regionSize[static_cast<size_t>(p)] = 0;
  }
  int32_t label = -1;
  for (int32_t p = 0; p < latticeSize; ++p) {
    if (pixelLabel[static_cast<size_t>(p)] >= 0) continue;
    ++label;
    pixelLabel[static_cast<size_t>(p)] = label;
    const float* features = &filteredImage[static_cast<size_t>(p) * n];
    float* centre = &regionCentre[static_cast<size_t>(label) * n];
    for (size_t i = 0; i < n; ++i) centre[i] = features[i];
    GrowRegion(p, label);
  }
  regionTotal = label + 1;
}

namespace {

// Joinable features: every component closer than tolerance, in order.
template <int kDims>
inline bool Joinable(const float* here, const float* there, size_t n, float tolerance) {
  const size_t dims = kDims > 0 ? static_cast<size_t>(kDims) : n;
  for (size_t i = 0; i < dims; ++i) {
    if (!(std::fabs(here[i] - there[i]) < tolerance)) return false;
  }
  return true;
}

// The region is the set of unlabelled pixels reachable from the seed
// through joinable neighbours, whatever order they are taken in; so each
// pixel is expanded once, when it leaves the stack.
template <int kDims>
int32_t FloodFill(int32_t seed, int32_t label, int64_t width, int64_t height, size_t n,
                  float tolerance, const float* features, int32_t* labels, int32_t* stack,
                  const int64_t* steps) {
  const size_t dims = kDims > 0 ? static_cast<size_t>(kDims) : n;
  const double inverseWidth = 1.0 / static_cast<double>(width);
  int64_t top = 0;
  stack[top++] = seed;
  int32_t grown = 0;
  while (top > 0) {
    const int64_t current = stack[--top];
    // Row by a reciprocal, corrected to the exact quotient.
    int64_t y = static_cast<int64_t>(static_cast<double>(current) * inverseWidth);
    if (y * width > current) {
      --y;
    } else if ((y + 1) * width <= current) {
      ++y;
    }
    const int64_t x = current - y * width;
    const bool inside = x > 0 && x + 1 < width && y > 0 && y + 1 < height;
    const float* here = &features[static_cast<size_t>(current) * dims];
    auto visit = [&](int k) {
      const int64_t next = current + steps[k];
      if (labels[next] >= 0) return;
      if (!Joinable<kDims>(here, &features[static_cast<size_t>(next) * dims], dims, tolerance)) {
        return;
      }
      labels[next] = label;
      ++grown;
      stack[top++] = static_cast<int32_t>(next);
    };
    if (inside) {
#pragma GCC unroll 8
      for (int k = 0; k < 8; ++k) visit(k);
      continue;
    }
    for (int k = 0; k < 8; ++k) {
      // Bounds by column and row, so a region never wraps around a row end.
      const int64_t nx = x + kStepX[k];
      const int64_t ny = y + kStepY[k];
      if (nx < 0 || nx >= width || ny < 0 || ny >= height) continue;
      visit(k);
    }
  }
  return grown;
}

}  // namespace

void msImageProcessor::GrowRegion(int32_t seed, int32_t label) {
  const size_t n = static_cast<size_t>(rangeDims);
  int32_t grown;
  if (n == 3) {
    grown = FloodFill<3>(seed, label, latticeWidth, latticeHeight, n, labelTolerance,
                         filteredImage.data(), pixelLabel.data(), growStack.data(), neighbourStep);
  } else {
    grown = FloodFill<0>(seed, label, latticeWidth, latticeHeight, n, labelTolerance,
                         filteredImage.data(), pixelLabel.data(), growStack.data(), neighbourStep);
  }
  regionSize[static_cast<size_t>(label)] += 1 + grown;
}

}  // namespace findrect
