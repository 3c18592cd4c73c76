// SPDX-License-Identifier: Apache-2.0
// The pair sums of the photo model's contrast: the seed's rating (pair_sums.h)
// with the library's own exp and no fused multiply-add, so the same bits on
// every target, and the same again on the AVX2 lanes.
#ifndef FINDRECT_SALIENCY_PHOTO_PAIR_SUMS_H
#define FINDRECT_SALIENCY_PHOTO_PAIR_SUMS_H

#include <cmath>
#include <cstddef>

#include "saliency/pair_sums.h"
#include "saliency/portable_exp.h"

namespace findrect {

// The pair (a, b), b > a: adds its term to *own (a's running sum) and to
// sum[b]. Weight PortableExp(-(dRow^2 + dColumn^2) / spread), distance of the
// mean features, each term (weight x pixels of the other) x distance.
inline void AddPhotoPair(const PairMeans& m, double spread, size_t a, size_t b, double* own, double* sum) {
  const double dRow = m.row[a] - m.row[b];
  const double dColumn = m.column[a] - m.column[b];
  const double w = PortableExp(-(dRow * dRow + dColumn * dColumn) / spread);
  const double dLuma = m.luma[b] - m.luma[a];
  const double dBlue = m.blue[b] - m.blue[a];
  const double dRed = m.red[b] - m.red[a];
  const double distance = std::sqrt(dLuma * dLuma + dBlue * dBlue + dRed * dRed);
  *own += w * m.pixels[b] * distance;
  sum[b] += w * m.pixels[a] * distance;
}

// Every unordered pair once, a ascending and b > a ascending, so each sum
// takes its terms in increasing index of the other region.
void PhotoPairSumsScalar(const PairMeans& m, double spread, double* sum);

// The same four b at a time, bit for bit (the lanes perform the scalar
// operations in the same order). Needs spread >= 0.2 (the window sides' 0.04
// x 5 at least), so that every weight's exponent lies in [-10, 0]. false where
// the build or the processor has no AVX2.
bool PhotoPairSumsAvx2(const PairMeans& m, double spread, double* sum);

}  // namespace findrect

#endif
