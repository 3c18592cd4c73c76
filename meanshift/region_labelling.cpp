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
    pixelLabel[p] = -1;
    regionSize[p] = 0;
  }
  int32_t label = -1;
  for (int32_t p = 0; p < latticeSize; ++p) {
    if (pixelLabel[p] >= 0) continue;
    ++label;
    pixelLabel[p] = label;
    const float* features = &filteredImage[static_cast<size_t>(p) * n];
    float* centre = &regionCentre[static_cast<size_t>(label) * n];
    for (size_t i = 0; i < n; ++i) centre[i] = features[i];
    GrowRegion(p, label);
  }
  regionTotal = label + 1;
}

void msImageProcessor::GrowRegion(int32_t seed, int32_t label) {
  const int64_t width = latticeWidth;
  const int64_t height = latticeHeight;
  const double inverseWidth = 1.0 / static_cast<double>(width);
  const size_t n = static_cast<size_t>(rangeDims);
  const float tolerance = labelTolerance;
  const float* const features = filteredImage.data();
  int32_t* const labels = pixelLabel.data();
  int32_t* const stack = growStack.data();
  stack[0] = seed;
  int64_t top = 0;
  int32_t size = regionSize[label] + 1;
  int64_t current = seed;
  for (;;) {
    // Row by a reciprocal, corrected to the exact quotient.
    int64_t y = static_cast<int64_t>(static_cast<double>(current) * inverseWidth);
    if (y * width > current) {
      --y;
    } else if ((y + 1) * width <= current) {
      ++y;
    }
    const int64_t x = current - y * width;
    const bool inside = x > 0 && x + 1 < width && y > 0 && y + 1 < height;
    const float* here = &features[static_cast<size_t>(current) * n];
    bool grew = false;
    for (int k = 0; k < 8; ++k) {
      // Bounds by column and row, so a region never wraps around a row end.
      if (!inside) {
        const int64_t nx = x + kStepX[k];
        const int64_t ny = y + kStepY[k];
        if (nx < 0 || nx >= width || ny < 0 || ny >= height) continue;
      }
      const int64_t next = current + neighbourStep[k];
      if (labels[next] >= 0) continue;
      const float* there = &features[static_cast<size_t>(next) * n];
      bool joinable = true;
      for (size_t i = 0; i < n; ++i) {
        if (!(std::fabs(here[i] - there[i]) < tolerance)) {
          joinable = false;
          break;
        }
      }
      if (!joinable) continue;
      labels[next] = label;
      ++size;
      stack[++top] = static_cast<int32_t>(next);
      grew = true;
    }
    if (grew) {
      current = stack[top];
    } else {
      if (top <= 1) break;
      --top;
      current = stack[top];
    }
  }
  regionSize[label] = size;
}

}  // namespace findrect
