// SPDX-License-Identifier: Apache-2.0
// The pair sums of the region contrast, one build per lane width (see
// meanshift/simd_level.h): each gives the same bits.
#ifndef FINDRECT_SALIENCY_PAIR_SUMS_H
#define FINDRECT_SALIENCY_PAIR_SUMS_H

#include <cstddef>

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
