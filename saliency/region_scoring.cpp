// SPDX-License-Identifier: Apache-2.0
#include "saliency/region_scoring.h"

#include <cmath>
#include <cstddef>
#include <vector>

#include "saliency/pair_sums.h"

namespace findrect {

void ComputeRegionContrast(const RegionStats* records, int32_t regionCount, double* contrast,
                           int32_t windowSide, SimdLevel level) {
  if (records == nullptr || contrast == nullptr || regionCount <= 0) return;
  RegionMeans regions;
  GatherRegionMeans(records, regionCount, contrast, &regions);
  const std::vector<int32_t>& index = regions.index;
  const PairMeans means = regions.View();
  const double spread = 0.04 * windowSide;
  std::vector<double> sum(means.count, 0.0);
  bool done = false;
  if (level == SimdLevel::kAvx2 && SimdLevelAvailable(level)) {
    std::vector<double> weight(means.count), distance(means.count);
    done = PairSumsAvx2(means, spread, sum.data(), weight.data(), distance.data());
  }
  if (!done) PairSumsScalar(means, spread, sum.data());
  for (size_t a = 0; a < means.count; ++a) contrast[index[a]] = sum[a];
}

void ComputeRegionContrast(const RegionStats* records, int32_t regionCount, double* contrast,
                           int32_t windowSide) {
  ComputeRegionContrast(records, regionCount, contrast, windowSide, BestSimdLevel());
}

void ComputeCentreGaussians(int32_t width, int32_t height, double* gaussians) {
  if (gaussians == nullptr || width <= 0 || height <= 0) return;
  std::vector<double> columnTerm(static_cast<std::size_t>(width));
  for (int32_t x = 0; x < width; ++x) {
    const double dx = static_cast<double>(x) / static_cast<double>(width) - 0.5;
    columnTerm[static_cast<size_t>(x)] = dx * dx;
  }
  std::ptrdiff_t i = 0;
  for (int32_t y = 0; y < height; ++y) {
    const double dy = static_cast<double>(y) / static_cast<double>(height) - 0.5;
    const double rowTerm = dy * dy;
    for (int32_t x = 0; x < width; ++x, ++i)
      gaussians[i] = std::exp(-9.0 * (columnTerm[static_cast<size_t>(x)] + rowTerm));
  }
}

void ComputeCentreWeights(const int32_t* labels, int32_t width, int32_t height,
                          const RegionStats* records, double* weights, int32_t regionCount,
                          const double* gaussians) {
  if (labels == nullptr || records == nullptr || weights == nullptr) return;
  // Done before the size check, so the caller reads zeros and not leftovers when there is nothing
  // to sum.
  for (int32_t r = 0; r < regionCount; ++r) weights[r] = 0.0;
  if (width <= 0 || height <= 0 || gaussians == nullptr) return;
  const std::ptrdiff_t count = static_cast<std::ptrdiff_t>(width) * height;
  for (std::ptrdiff_t i = 0; i < count;) {
    // A run of equal labels is summed in a register, in the same order.
    const int32_t v = labels[i];
    const std::ptrdiff_t start = i;
    while (i < count && labels[i] == v) ++i;
    // i already stands past the run, so skipping it cannot stall the loop. The label indexes
    // unchecked and must lie in 1..regionCount.
    if (records[v - 1].pixelCount == 0) continue;
    double sum = weights[v - 1];
    for (std::ptrdiff_t k = start; k < i; ++k) sum += gaussians[k];
    weights[v - 1] = sum;
  }
  for (int32_t r = 0; r < regionCount; ++r) {
    // The divisor comes from records, not from the pixels summed above, so the records must
    // describe this same label map.
    if (records[r].pixelCount != 0) weights[r] = weights[r] / records[r].pixelCount;
  }
}

void ComputeCentreWeights(const int32_t* labels, int32_t width, int32_t height,
                          const RegionStats* records, double* weights, int32_t regionCount) {
  if (labels == nullptr || records == nullptr || weights == nullptr) return;
  std::vector<double> gaussians;
  if (width > 0 && height > 0) {
    gaussians.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    ComputeCentreGaussians(width, height, gaussians.data());
  }
  // For a size <= 0 the table is empty, and the callee returns after zeroing without reading it.
  ComputeCentreWeights(labels, width, height, records, weights, regionCount, gaussians.data());
}

void NormaliseRegionScores(double* scores, const RegionStats* records, int32_t regionCount) {
  if (scores == nullptr || records == nullptr) return;
  // These starting bounds presume scores between 0 and 1e20.
  double smallest = 1e20;
  double largest = 0.0;
  for (int32_t r = 0; r < regionCount; ++r) {
    if (records[r].pixelCount == 0) continue;
    if (scores[r] < smallest) smallest = scores[r];
    if (scores[r] > largest) largest = scores[r];
  }
  for (int32_t r = 0; r < regionCount; ++r) {
    if (records[r].pixelCount == 0) continue;
    // Scores 2, 5, 8 become 0, 0.5, 1. The equality test avoids 0 / 0, for example with a single
    // region of score 0.
    scores[r] = largest == smallest ? 0.0 : (scores[r] - smallest) / (largest - smallest);
  }
}

void ScoreRegions(double* scores, const ColourFeature* features, const int32_t* labels,
                  int32_t width, int32_t height, RegionStats* records, int32_t regionCount,
                  int32_t windowSide, const double* gaussians, bool recordsFresh) {
  if (scores == nullptr || features == nullptr || labels == nullptr || records == nullptr) return;
  if (regionCount <= 0) return;
  std::vector<double> weights(static_cast<std::size_t>(regionCount));
  if (!recordsFresh) {
    ClearRegionStats(records, regionCount);
    AccumulateRegionStats(features, labels, width, height, records);
  }
  ComputeRegionContrast(records, regionCount, scores, windowSide);
  ComputeCentreWeights(labels, width, height, records, weights.data(), regionCount, gaussians);
  NormaliseRegionScores(scores, records, regionCount);
  for (int32_t r = 0; r < regionCount; ++r) {
    if (records[r].pixelCount != 0) scores[r] = scores[r] * weights[static_cast<size_t>(r)];
  }
  NormaliseRegionScores(scores, records, regionCount);
}

void ScoreRegions(double* scores, const ColourFeature* features, const int32_t* labels,
                  int32_t width, int32_t height, RegionStats* records, int32_t regionCount,
                  int32_t windowSide) {
  if (scores == nullptr || features == nullptr || labels == nullptr || records == nullptr) return;
  if (regionCount <= 0) return;
  std::vector<double> gaussians;
  if (width > 0 && height > 0) {
    gaussians.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    ComputeCentreGaussians(width, height, gaussians.data());
  }
  ScoreRegions(scores, features, labels, width, height, records, regionCount, windowSide,
               gaussians.data(), false);
}

}  // namespace findrect
