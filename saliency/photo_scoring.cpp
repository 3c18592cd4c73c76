// SPDX-License-Identifier: Apache-2.0
#include "saliency/photo_scoring.h"

#include <cmath>
#include <cstddef>
#include <vector>

#include "saliency/portable_exp.h"
#include "saliency/region_scoring.h"

namespace findrect {

void ComputeBorderWeights(const int32_t* labels, int32_t width, int32_t height, const RegionStats* records,
                          double* weights, int32_t regionCount) {
  if (labels == nullptr || records == nullptr || weights == nullptr || regionCount <= 0) return;
  std::vector<int32_t> border(static_cast<std::size_t>(regionCount), 0);
  if (width > 0 && height > 0) {
    const std::ptrdiff_t w = width;
    const int32_t* last = labels + (height - 1) * w;
    for (int32_t x = 0; x < width; ++x) {
      ++border[labels[x] - 1];
      if (height > 1) ++border[last[x] - 1];
    }
    for (int32_t y = 1; y + 1 < height; ++y) {
      ++border[labels[y * w] - 1];
      if (width > 1) ++border[labels[y * w + width - 1] - 1];
    }
  }
  for (int32_t r = 0; r < regionCount; ++r) {
    weights[r] = 0.0;
    if (records[r].pixelCount == 0) continue;
    const double b = border[r] / std::sqrt(static_cast<double>(records[r].pixelCount));
    weights[r] = PortableExp(-(b * b) / 2.0);
  }
}

void ScorePhotoRegions(double* scores, const ColourFeature* features, const int32_t* labels, int32_t width,
                       int32_t height, RegionStats* records, int32_t regionCount, int32_t windowSide,
                       bool recordsFresh) {
  if (scores == nullptr || features == nullptr || labels == nullptr || records == nullptr) return;
  if (regionCount <= 0) return;
  std::vector<double> weights(static_cast<std::size_t>(regionCount));
  if (!recordsFresh) {
    ClearRegionStats(records, regionCount);
    AccumulateRegionStats(features, labels, width, height, records);
  }
  ComputeRegionContrast(records, regionCount, scores, windowSide);
  ComputeBorderWeights(labels, width, height, records, weights.data(), regionCount);
  NormaliseRegionScores(scores, records, regionCount);
  for (int32_t r = 0; r < regionCount; ++r) {
    if (records[r].pixelCount != 0) scores[r] = scores[r] * weights[r];
  }
  NormaliseRegionScores(scores, records, regionCount);
}

}  // namespace findrect
