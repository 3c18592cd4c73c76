// SPDX-License-Identifier: Apache-2.0
#include "saliency/region_scoring.h"

#include <cmath>
#include <cstddef>
#include <vector>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace findrect {

namespace {

// The means of the regions with pixels, in increasing index (structure of
// arrays), and per-pair scratch rows.
struct AliveMeans {
  std::vector<int32_t> index;
  std::vector<double> row, column, luma, blue, red, pixels;
};

// Weight and distance are the same for (a, b) and (b, a): the differences
// only change sign. Visiting a ascending and then b > a ascending adds to
// every region's sum in increasing index of the other region, as a loop over
// ordered pairs does.
void PairSumsPlain(const AliveMeans& m, double spread, double* sum) {
  const std::size_t alive = m.index.size();
  for (std::size_t a = 0; a < alive; ++a) {
    double own = sum[a];
    for (std::size_t b = a + 1; b < alive; ++b) {
      const double dRow = m.row[a] - m.row[b];
      const double dColumn = m.column[a] - m.column[b];
      const double d2 = std::fma(dRow, dRow, dColumn * dColumn);
      const double w = std::exp(-d2 / spread);
      const double dLuma = m.luma[b] - m.luma[a];
      const double dBlue = m.blue[b] - m.blue[a];
      const double dRed = m.red[b] - m.red[a];
      const double distance = std::sqrt(std::fma(dRed, dRed, std::fma(dLuma, dLuma, dBlue * dBlue)));
      own = std::fma(w * m.pixels[b], distance, own);
      sum[b] = std::fma(w * m.pixels[a], distance, sum[b]);
    }
    sum[a] = own;
  }
}

#if defined(__x86_64__) && defined(__GNUC__)
#define FINDRECT_CONTRAST_AVX2 1

// PairSumsPlain with the pairs of one a taken four b at a time: every lane
// performs the plain loop's IEEE operations on its own pair (the fused
// multiply-adds are the ones the plain loop names, the only fusing here since
// contraction is off), exp stays the C library's, one call per pair, and the
// sum of a still takes its terms one at a time in increasing b.
__attribute__((target("avx2,fma"))) void PairSumsAvx2(const AliveMeans& m, double spread,
                                                      double* sum, double* weight,
                                                      double* distance) {
  const std::size_t alive = m.index.size();
  const __m256d signBit = _mm256_set1_pd(-0.0);
  const __m256d spreads = _mm256_set1_pd(spread);
  for (std::size_t a = 0; a < alive; ++a) {
    const __m256d rowA = _mm256_set1_pd(m.row[a]);
    const __m256d columnA = _mm256_set1_pd(m.column[a]);
    const __m256d lumaA = _mm256_set1_pd(m.luma[a]);
    const __m256d blueA = _mm256_set1_pd(m.blue[a]);
    const __m256d redA = _mm256_set1_pd(m.red[a]);
    std::size_t b = a + 1;
    for (; b + 4 <= alive; b += 4) {
      const __m256d dRow = _mm256_sub_pd(rowA, _mm256_loadu_pd(&m.row[b]));
      const __m256d dColumn = _mm256_sub_pd(columnA, _mm256_loadu_pd(&m.column[b]));
      const __m256d d2 = _mm256_fmadd_pd(dRow, dRow, _mm256_mul_pd(dColumn, dColumn));
      // Sign flip, then the division: -d2 / spread.
      _mm256_storeu_pd(weight + b, _mm256_div_pd(_mm256_xor_pd(d2, signBit), spreads));
      const __m256d dLuma = _mm256_sub_pd(_mm256_loadu_pd(&m.luma[b]), lumaA);
      const __m256d dBlue = _mm256_sub_pd(_mm256_loadu_pd(&m.blue[b]), blueA);
      const __m256d dRed = _mm256_sub_pd(_mm256_loadu_pd(&m.red[b]), redA);
      const __m256d colour =
          _mm256_fmadd_pd(dRed, dRed, _mm256_fmadd_pd(dLuma, dLuma, _mm256_mul_pd(dBlue, dBlue)));
      _mm256_storeu_pd(distance + b, _mm256_sqrt_pd(colour));
    }
    for (; b < alive; ++b) {
      const double dRow = m.row[a] - m.row[b];
      const double dColumn = m.column[a] - m.column[b];
      const double d2 = std::fma(dRow, dRow, dColumn * dColumn);
      weight[b] = -d2 / spread;
      const double dLuma = m.luma[b] - m.luma[a];
      const double dBlue = m.blue[b] - m.blue[a];
      const double dRed = m.red[b] - m.red[a];
      distance[b] = std::sqrt(std::fma(dRed, dRed, std::fma(dLuma, dLuma, dBlue * dBlue)));
    }
    for (b = a + 1; b < alive; ++b) weight[b] = std::exp(weight[b]);
    const __m256d pixelsA = _mm256_set1_pd(m.pixels[a]);
    double own = sum[a];
    for (b = a + 1; b + 4 <= alive; b += 4) {
      const __m256d w = _mm256_loadu_pd(weight + b);
      const __m256d d = _mm256_loadu_pd(distance + b);
      _mm256_storeu_pd(sum + b, _mm256_fmadd_pd(_mm256_mul_pd(w, pixelsA), d, _mm256_loadu_pd(sum + b)));
      alignas(32) double scaled[4];
      _mm256_store_pd(scaled, _mm256_mul_pd(w, _mm256_loadu_pd(&m.pixels[b])));
      own = std::fma(scaled[0], distance[b], own);
      own = std::fma(scaled[1], distance[b + 1], own);
      own = std::fma(scaled[2], distance[b + 2], own);
      own = std::fma(scaled[3], distance[b + 3], own);
    }
    for (; b < alive; ++b) {
      own = std::fma(weight[b] * m.pixels[b], distance[b], own);
      sum[b] = std::fma(weight[b] * m.pixels[a], distance[b], sum[b]);
    }
    sum[a] = own;
  }
}
#endif

bool VectorContrastAvailable() {
#ifdef FINDRECT_CONTRAST_AVX2
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#else
  return false;
#endif
}

void RegionContrast(const RegionStats* records, int32_t regionCount, double* contrast,
                    int32_t windowSide, bool vector) {
  if (records == nullptr || contrast == nullptr || regionCount <= 0) return;
  // Means divided out once: the same division of the same sums as per pair,
  // so the same values.
  AliveMeans m;
  for (int32_t r = 0; r < regionCount; ++r) {
    contrast[r] = 0.0;
    const RegionStats& s = records[r];
    if (s.pixelCount == 0) continue;
    m.index.push_back(r);
    m.row.push_back(s.sumRowFraction / s.pixelCount);
    m.column.push_back(s.sumColumnFraction / s.pixelCount);
    m.luma.push_back(s.sumLuma / s.pixelCount);
    m.blue.push_back(s.sumChromaBlue / s.pixelCount);
    m.red.push_back(s.sumChromaRed / s.pixelCount);
    m.pixels.push_back(static_cast<double>(s.pixelCount));
  }
  const double spread = 0.04 * windowSide;
  const std::size_t alive = m.index.size();
  std::vector<double> sum(alive, 0.0);
#ifdef FINDRECT_CONTRAST_AVX2
  if (vector && VectorContrastAvailable()) {
    std::vector<double> weight(alive), distance(alive);
    PairSumsAvx2(m, spread, sum.data(), weight.data(), distance.data());
  } else {
    PairSumsPlain(m, spread, sum.data());
  }
#else
  (void)vector;
  PairSumsPlain(m, spread, sum.data());
#endif
  for (std::size_t a = 0; a < alive; ++a) contrast[m.index[a]] = sum[a];
}

}  // namespace

void ComputeRegionContrast(const RegionStats* records, int32_t regionCount, double* contrast,
                           int32_t windowSide) {
  RegionContrast(records, regionCount, contrast, windowSide, true);
}

bool ComputeRegionContrastPlain(const RegionStats* records, int32_t regionCount,
                                double* contrast, int32_t windowSide) {
  RegionContrast(records, regionCount, contrast, windowSide, false);
  return VectorContrastAvailable();
}

void ComputeCentreGaussians(int32_t width, int32_t height, double* gaussians) {
  if (gaussians == nullptr || width <= 0 || height <= 0) return;
  std::vector<double> columnTerm(static_cast<std::size_t>(width));
  for (int32_t x = 0; x < width; ++x) {
    const double dx = static_cast<double>(x) / static_cast<double>(width) - 0.5;
    columnTerm[x] = dx * dx;
  }
  std::ptrdiff_t i = 0;
  for (int32_t y = 0; y < height; ++y) {
    const double dy = static_cast<double>(y) / static_cast<double>(height) - 0.5;
    const double rowTerm = dy * dy;
    for (int32_t x = 0; x < width; ++x, ++i) gaussians[i] = std::exp(-9.0 * (columnTerm[x] + rowTerm));
  }
}

void ComputeCentreWeights(const int32_t* labels, int32_t width, int32_t height,
                          const RegionStats* records, double* weights, int32_t regionCount,
                          const double* gaussians) {
  if (labels == nullptr || records == nullptr || weights == nullptr) return;
  for (int32_t r = 0; r < regionCount; ++r) weights[r] = 0.0;
  if (width <= 0 || height <= 0 || gaussians == nullptr) return;
  const std::ptrdiff_t count = static_cast<std::ptrdiff_t>(width) * height;
  for (std::ptrdiff_t i = 0; i < count;) {
    // A run of equal labels is summed in a register, in the same order.
    const int32_t v = labels[i];
    const std::ptrdiff_t start = i;
    while (i < count && labels[i] == v) ++i;
    if (records[v - 1].pixelCount == 0) continue;
    double sum = weights[v - 1];
    for (std::ptrdiff_t k = start; k < i; ++k) sum += gaussians[k];
    weights[v - 1] = sum;
  }
  for (int32_t r = 0; r < regionCount; ++r) {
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
  ComputeCentreWeights(labels, width, height, records, weights, regionCount, gaussians.data());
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
    if (records[r].pixelCount != 0) scores[r] = scores[r] * weights[r];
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
