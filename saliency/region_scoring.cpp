#include "saliency/region_scoring.h"

#include <cmath>
#include <cstddef>
#include <vector>

namespace findrect {

void ComputeRegionContrast(const RegionStats* records, int32_t regionCount, double* contrast,
                           int32_t windowSide) {
  if (records == nullptr || contrast == nullptr || regionCount <= 0) return;
  // Means of the regions with pixels, in increasing index, divided out once:
  // the same division of the same sums as per pair, so the same values.
  std::vector<int32_t> index;
  std::vector<double> row, column, luma, blue, red, pixels;
  for (int32_t r = 0; r < regionCount; ++r) {
    contrast[r] = 0.0;
    const RegionStats& s = records[r];
    if (s.pixelCount == 0) continue;
    index.push_back(r);
    row.push_back(s.sumRowFraction / s.pixelCount);
    column.push_back(s.sumColumnFraction / s.pixelCount);
    luma.push_back(s.sumLuma / s.pixelCount);
    blue.push_back(s.sumChromaBlue / s.pixelCount);
    red.push_back(s.sumChromaRed / s.pixelCount);
    pixels.push_back(static_cast<double>(s.pixelCount));
  }
  const double spread = 0.04 * windowSide;
  const std::size_t alive = index.size();
  std::vector<double> sum(alive, 0.0);
  // Weight and distance are the same for (a, b) and (b, a): the differences
  // only change sign. Visiting a ascending and then b > a ascending adds to
  // every region's sum in increasing index of the other region, as a loop
  // over ordered pairs does.
  for (std::size_t a = 0; a < alive; ++a) {
    double own = sum[a];
    for (std::size_t b = a + 1; b < alive; ++b) {
      const double dRow = row[a] - row[b];
      const double dColumn = column[a] - column[b];
      const double d2 = std::fma(dRow, dRow, dColumn * dColumn);
      const double w = std::exp(-d2 / spread);
      const double dLuma = luma[b] - luma[a];
      const double dBlue = blue[b] - blue[a];
      const double dRed = red[b] - red[a];
      const double distance = std::sqrt(std::fma(dRed, dRed, std::fma(dLuma, dLuma, dBlue * dBlue)));
      own = std::fma(w * pixels[b], distance, own);
      sum[b] = std::fma(w * pixels[a], distance, sum[b]);
    }
    sum[a] = own;
  }
  for (std::size_t a = 0; a < alive; ++a) contrast[index[a]] = sum[a];
}

void ComputeCentreWeights(const int32_t* labels, int32_t width, int32_t height,
                          const RegionStats* records, double* weights, int32_t regionCount) {
  if (labels == nullptr || records == nullptr || weights == nullptr) return;
  for (int32_t r = 0; r < regionCount; ++r) weights[r] = 0.0;
  if (width <= 0 || height <= 0) return;
  std::vector<double> columnTerm(static_cast<std::size_t>(width));
  for (int32_t x = 0; x < width; ++x) {
    const double dx = static_cast<double>(x) / static_cast<double>(width) - 0.5;
    columnTerm[x] = dx * dx;
  }
  std::ptrdiff_t i = 0;
  for (int32_t y = 0; y < height; ++y) {
    const double dy = static_cast<double>(y) / static_cast<double>(height) - 0.5;
    const double rowTerm = dy * dy;
    for (int32_t x = 0; x < width; ++x, ++i) {
      const int32_t r = labels[i] - 1;
      if (records[r].pixelCount == 0) continue;
      weights[r] += std::exp(-9.0 * (columnTerm[x] + rowTerm));
    }
  }
  for (int32_t r = 0; r < regionCount; ++r) {
    if (records[r].pixelCount != 0) weights[r] = weights[r] / records[r].pixelCount;
  }
}

void NormaliseRegionScores(double* scores, const RegionStats* records, int32_t regionCount) {
  if (scores == nullptr || records == nullptr) return;
  double smallest = 1e20;
  double largest = 0.0;
  for (int32_t r = 0; r < regionCount; ++r) {
    if (records[r].pixelCount == 0) continue;
    if (scores[r] < smallest) smallest = scores[r];
    if (scores[r] > largest) largest = scores[r];
  }
  for (int32_t r = 0; r < regionCount; ++r) {
    if (records[r].pixelCount == 0) continue;
    scores[r] = largest == smallest ? 0.0 : (scores[r] - smallest) / (largest - smallest);
  }
}

void ScoreRegions(double* scores, const ColourFeature* features, const int32_t* labels,
                  int32_t width, int32_t height, RegionStats* records, int32_t regionCount,
                  int32_t windowSide) {
  if (scores == nullptr || features == nullptr || labels == nullptr || records == nullptr) return;
  if (regionCount <= 0) return;
  std::vector<double> weights(static_cast<std::size_t>(regionCount));
  ClearRegionStats(records, regionCount);
  AccumulateRegionStats(features, labels, width, height, records);
  ComputeRegionContrast(records, regionCount, scores, windowSide);
  ComputeCentreWeights(labels, width, height, records, weights.data(), regionCount);
  NormaliseRegionScores(scores, records, regionCount);
  for (int32_t r = 0; r < regionCount; ++r) {
    if (records[r].pixelCount != 0) scores[r] = scores[r] * weights[r];
  }
  NormaliseRegionScores(scores, records, regionCount);
}

}  // namespace findrect
