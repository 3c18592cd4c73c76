// SPDX-License-Identifier: Apache-2.0
// PairSumsScalar with the pairs of one a taken four b at a time; this file
// alone is compiled for AVX2 and FMA and only called where the processor has
// them.
#include "saliency/pair_sums.h"

#if defined(FINDRECT_X86_LANES)
#include <immintrin.h>

#include <cmath>

namespace findrect {

// Every lane performs the scalar loop's IEEE operations on its own pair (the
// fused multiply-adds are the ones the scalar loop names, the only fusing
// here since contraction is off), exp stays the C library's, one call per
// pair, and the sum of a still takes its terms one at a time in increasing b.
bool PairSumsAvx2(const PairMeans& m, double spread, double* sum, double* weight, double* distance) {
  const size_t alive = m.count;
  const __m256d signBit = _mm256_set1_pd(-0.0);
  const __m256d spreads = _mm256_set1_pd(spread);
  for (size_t a = 0; a < alive; ++a) {
    const __m256d rowA = _mm256_set1_pd(m.row[a]);
    const __m256d columnA = _mm256_set1_pd(m.column[a]);
    const __m256d lumaA = _mm256_set1_pd(m.luma[a]);
    const __m256d blueA = _mm256_set1_pd(m.blue[a]);
    const __m256d redA = _mm256_set1_pd(m.red[a]);
    size_t b = a + 1;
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
  return true;
}

}  // namespace findrect

#else

namespace findrect {
bool PairSumsAvx2(const PairMeans&, double, double*, double*, double*) { return false; }
}  // namespace findrect

#endif
