// SPDX-License-Identifier: Apache-2.0
#include "saliency/photo_pair_sums.h"

namespace findrect {

void PhotoPairSumsScalar(const PairMeans& m, double spread, double* sum) {
  for (size_t a = 0; a < m.count; ++a) {
    double own = sum[a];
    for (size_t b = a + 1; b < m.count; ++b) AddPhotoPair(m, spread, a, b, &own, sum);
    sum[a] = own;
  }
}

}  // namespace findrect
