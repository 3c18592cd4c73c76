// SPDX-License-Identifier: Apache-2.0
#include "saliency/photo_scoring.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "meanshift/simd_level.h"
#include "saliency/photo_pair_sums.h"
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
      ++border[static_cast<size_t>(labels[x] - 1)];
      if (height > 1) ++border[static_cast<size_t>(last[x] - 1)];
    }
    for (int32_t y = 1; y + 1 < height; ++y) {
      ++border[static_cast<size_t>(labels[y * w] - 1)];
      if (width > 1) ++border[static_cast<size_t>(labels[y * w + width - 1] - 1)];
    }
  }
  for (int32_t r = 0; r < regionCount; ++r) {
    weights[r] = 0.0;
    if (records[r].pixelCount == 0) continue;
    const double b = border[static_cast<size_t>(r)] / std::sqrt(static_cast<double>(records[r].pixelCount));
    weights[r] = PortableExp(-(b * b) / 2.0);
  }
}

void ComputeSharpness(const ColourFeature* features, int32_t width, int32_t height, float* sharpness) {
  if (features == nullptr || sharpness == nullptr || width <= 0 || height <= 0) return;
  const std::ptrdiff_t w = width;
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      const std::ptrdiff_t i = y * w + x;
      const float luma = features[i].luma;
      const float across = x + 1 < width ? std::fabs(features[i + 1].luma - luma) : 0.0f;
      const float down = y + 1 < height ? std::fabs(features[i + w].luma - luma) : 0.0f;
      sharpness[i] = across + down;
    }
  }
}

void ComputeFocusAndCompactness(const float* sharpness, const int32_t* labels, int32_t width, int32_t height,
                                const RegionStats* records, double* focus, double* compactness,
                                int32_t regionCount) {
  if (sharpness == nullptr || labels == nullptr || records == nullptr || focus == nullptr ||
      compactness == nullptr || regionCount <= 0) {
    return;
  }
  // One pass: each pixel's detail into its region, and each pair of
  // neighbours in two regions into both perimeters.
  std::vector<double> detail(static_cast<std::size_t>(regionCount), 0.0);
  std::vector<int32_t> perimeter(static_cast<std::size_t>(regionCount), 0);
  double total = 0.0;
  const std::ptrdiff_t w = std::max(width, 0);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      const std::ptrdiff_t i = y * w + x;
      const int32_t a = labels[i];
      detail[static_cast<size_t>(a - 1)] += sharpness[i];
      total += sharpness[i];
      if (x + 1 < width && labels[i + 1] != a) {
        ++perimeter[static_cast<size_t>(a - 1)];
        ++perimeter[static_cast<size_t>(labels[i + 1] - 1)];
      }
      if (y + 1 < height && labels[i + w] != a) {
        ++perimeter[static_cast<size_t>(a - 1)];
        ++perimeter[static_cast<size_t>(labels[i + w] - 1)];
      }
    }
  }
  const std::ptrdiff_t pixels = width > 0 && height > 0 ? w * height : 0;
  const double mean = total > 0.0 ? total / static_cast<double>(pixels) : 1.0;
  constexpr double kFourPi = 12.566370614359172;
  for (int32_t r = 0; r < regionCount; ++r) {
    focus[r] = 0.0;
    compactness[r] = 0.0;
    if (records[r].pixelCount == 0) continue;
    const double own = detail[static_cast<size_t>(r)] / records[r].pixelCount;
    const double share = own / (own + mean);
    double weight = 1.0;
    for (int32_t k = 0; k < FocusExponent; ++k) weight *= share;
    focus[r] = weight;
    const double p = perimeter[static_cast<size_t>(r)];
    compactness[r] = p == 0.0 ? 1.0 : std::min(1.0, kFourPi * records[r].pixelCount / (p * p));
  }
}

void ComputePhotoContrast(const RegionStats* records, int32_t regionCount, double* contrast, int32_t windowSide) {
  if (records == nullptr || contrast == nullptr || regionCount <= 0) return;
  RegionMeans regions;
  GatherRegionMeans(records, regionCount, contrast, &regions);
  const std::vector<int32_t>& index = regions.index;
  const double spread = 0.04 * windowSide;
  const PairMeans means = regions.View();
  std::vector<double> sum(means.count, 0.0);
  // The lanes need the window sides' spreads (0.2 and up); the scalar loop takes any.
  const bool lanes = windowSide >= 5 && SimdLevelAvailable(SimdLevel::kAvx2) && BestSimdLevel() == SimdLevel::kAvx2;
  if (!lanes || !PhotoPairSumsAvx2(means, spread, sum.data())) PhotoPairSumsScalar(means, spread, sum.data());
  for (std::size_t a = 0; a < means.count; ++a) contrast[index[a]] = sum[a];
}

void ScorePhotoRegions(double* scores, const ColourFeature* features, const float* sharpness,
                       const int32_t* labels, int32_t width, int32_t height, RegionStats* records,
                       int32_t regionCount, int32_t windowSide, bool recordsFresh, double* weights,
                       bool weightsFresh) {
  if (scores == nullptr || features == nullptr || sharpness == nullptr || labels == nullptr ||
      records == nullptr || weights == nullptr || regionCount <= 0) {
    return;
  }
  if (!recordsFresh) {
    ClearRegionStats(records, regionCount);
    AccumulateRegionStats(features, labels, width, height, records);
  }
  if (!weightsFresh) {
    const std::size_t count = static_cast<std::size_t>(regionCount);
    std::vector<double> focus(count), compactness(count);
    ComputeBorderWeights(labels, width, height, records, weights, regionCount);
    ComputeFocusAndCompactness(sharpness, labels, width, height, records, focus.data(), compactness.data(),
                               regionCount);
    for (std::size_t r = 0; r < count; ++r) weights[r] = weights[r] * focus[r] * compactness[r];
  }
  ComputePhotoContrast(records, regionCount, scores, windowSide);
  NormaliseRegionScores(scores, records, regionCount);
  for (int32_t r = 0; r < regionCount; ++r) {
    if (records[r].pixelCount != 0) scores[r] = scores[r] * weights[r];
  }
  NormaliseRegionScores(scores, records, regionCount);
}

}  // namespace findrect
