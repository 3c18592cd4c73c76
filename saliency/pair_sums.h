// SPDX-License-Identifier: Apache-2.0
// The pair sums of the region contrast, one build per lane width (see
// meanshift/simd_level.h): each gives the same bits.
#ifndef FINDRECT_SALIENCY_PAIR_SUMS_H
#define FINDRECT_SALIENCY_PAIR_SUMS_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "saliency/region_stats.h"

namespace findrect {

// The means of the regions with pixels, in increasing index, one array per
// quantity (count entries each).
struct PairMeans {
  const double* row;
  const double* column;
  const double* luma;
  const double* blue;
  const double* red;
  const double* pixels;
  size_t count;
};

// The means of the regions with pixels, divided out once (the same division
// of the same sums as per pair, so the same values), and which region each
// entry is; both models' contrasts rate their pairs from these.
struct RegionMeans {
  std::vector<int32_t> index;
  std::vector<double> row, column, luma, blue, red, pixels;
  PairMeans View() const {
    return PairMeans{row.data(), column.data(), luma.data(), blue.data(), red.data(), pixels.data(), index.size()};
  }
};

// Fills means from records and sets contrast[r] to 0 for every region.
void GatherRegionMeans(const RegionStats* records, int32_t regionCount, double* contrast, RegionMeans* means);

// For every a: sum[a] += the sum over b != a, in increasing b, of
// fma(exp(-d^2 / spread) * pixels[b], colour distance, .), d^2 =
// fma(dRow, dRow, dColumn^2), the colour distance sqrt(fma(dRed, dRed,
// fma(dLuma, dLuma, dBlue^2))).
void PairSumsScalar(const PairMeans& m, double spread, double* sum);

// The same with four AVX2 lanes; weight and distance are count entries of
// scratch. False (nothing done) in a build without it.
bool PairSumsAvx2(const PairMeans& m, double spread, double* sum, double* weight, double* distance);

}  // namespace findrect

#endif
