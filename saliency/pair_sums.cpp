// SPDX-License-Identifier: Apache-2.0
#include "saliency/pair_sums.h"

#include <cmath>

#include "meanshift/fused_multiply_add.h"

namespace findrect {

void GatherRegionMeans(const RegionStats* records, int32_t regionCount, double* contrast, RegionMeans* means) {
  for (int32_t r = 0; r < regionCount; ++r) {
    contrast[r] = 0.0;
    const RegionStats& s = records[r];
    if (s.pixelCount == 0) continue;
    means->index.push_back(r);
    means->row.push_back(s.sumRowFraction / s.pixelCount);
    means->column.push_back(s.sumColumnFraction / s.pixelCount);
    means->luma.push_back(s.sumLuma / s.pixelCount);
    means->blue.push_back(s.sumChromaBlue / s.pixelCount);
    means->red.push_back(s.sumChromaRed / s.pixelCount);
    means->pixels.push_back(static_cast<double>(s.pixelCount));
  }
}

// Weight and distance are the same for (a, b) and (b, a): the differences
// only change sign. Visiting a ascending and then b > a ascending adds to
// every region's sum in increasing index of the other region, as a loop over
// ordered pairs does.
void PairSumsScalar(const PairMeans& m, double spread, double* sum) {
  const size_t alive = m.count;
  for (size_t a = 0; a < alive; ++a) {
    double own = sum[a];
    for (size_t b = a + 1; b < alive; ++b) {
      const double dRow = m.row[a] - m.row[b];
      const double dColumn = m.column[a] - m.column[b];
      const double d2 = FusedMultiplyAdd(dRow, dRow, dColumn * dColumn);
      const double w = std::exp(-d2 / spread);
      const double dLuma = m.luma[b] - m.luma[a];
      const double dBlue = m.blue[b] - m.blue[a];
      const double dRed = m.red[b] - m.red[a];
      const double distance =
          std::sqrt(FusedMultiplyAdd(dRed, dRed, FusedMultiplyAdd(dLuma, dLuma, dBlue * dBlue)));
      own = FusedMultiplyAdd(w * m.pixels[b], distance, own);
      sum[b] = FusedMultiplyAdd(w * m.pixels[a], distance, sum[b]);
    }
    sum[a] = own;
  }
}

}  // namespace findrect
