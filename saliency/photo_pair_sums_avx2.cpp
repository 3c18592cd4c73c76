// SPDX-License-Identifier: Apache-2.0
// PhotoPairSumsScalar four b at a time; this file alone is compiled for AVX2
// (not FMA: every operation stays rounded on its own) and only called where
// the processor has it.
#include "saliency/photo_pair_sums.h"

#if defined(FINDRECT_X86_LANES)
#include <immintrin.h>

namespace findrect {

namespace {

// PortableExp on four exponents in [-10, 0], operation for operation.
__m256d PortableExp4(__m256d x) {
  using namespace portable_exp_detail;
  constexpr double kStepsPerLn2 = kSteps / kLn2;
  const __m256d scaled = _mm256_mul_pd(x, _mm256_set1_pd(kStepsPerLn2));
  const __m128i n = _mm256_cvttpd_epi32(_mm256_sub_pd(scaled, _mm256_set1_pd(0.5)));
  const __m256d nd = _mm256_cvtepi32_pd(n);
  const __m256d r = _mm256_sub_pd(_mm256_sub_pd(x, _mm256_mul_pd(nd, _mm256_set1_pd(kStepHigh))),
                                  _mm256_mul_pd(nd, _mm256_set1_pd(kStepLow)));
  const __m128i j = _mm_and_si128(n, _mm_set1_epi32(kSteps - 1));
  const __m128i m = _mm_srai_epi32(_mm_sub_epi32(n, j), 5);  // (n - j) / 32, exact
  const __m256i bits = _mm256_slli_epi64(_mm256_cvtepi32_epi64(_mm_add_epi32(m, _mm_set1_epi32(1023))), 52);
  // The masked gather with every lane on: the plain one reads an undefined source.
  const __m256d table = _mm256_mask_i32gather_pd(_mm256_setzero_pd(), kTable.data(), j,
                                                 _mm256_castsi256_pd(_mm256_set1_epi64x(-1)), 8);
  __m256d series = _mm256_set1_pd(1.0 / 5040.0);
  for (const double c : {1.0 / 720.0, 1.0 / 120.0, 1.0 / 24.0, 1.0 / 6.0, 1.0 / 2.0, 1.0, 1.0}) {
    series = _mm256_add_pd(_mm256_mul_pd(series, r), _mm256_set1_pd(c));
  }
  return _mm256_mul_pd(_mm256_mul_pd(table, series), _mm256_castsi256_pd(bits));
}

}  // namespace

bool PhotoPairSumsAvx2(const PairMeans& m, double spread, double* sum) {
  const __m256d spreads = _mm256_set1_pd(spread);
  const __m256d signBit = _mm256_set1_pd(-0.0);
  for (size_t a = 0; a < m.count; ++a) {
    const __m256d rowA = _mm256_set1_pd(m.row[a]);
    const __m256d columnA = _mm256_set1_pd(m.column[a]);
    const __m256d lumaA = _mm256_set1_pd(m.luma[a]);
    const __m256d blueA = _mm256_set1_pd(m.blue[a]);
    const __m256d redA = _mm256_set1_pd(m.red[a]);
    const __m256d pixelsA = _mm256_set1_pd(m.pixels[a]);
    double own = sum[a];
    size_t b = a + 1;
    for (; b + 4 <= m.count; b += 4) {
      const __m256d dRow = _mm256_sub_pd(rowA, _mm256_loadu_pd(&m.row[b]));
      const __m256d dColumn = _mm256_sub_pd(columnA, _mm256_loadu_pd(&m.column[b]));
      const __m256d d2 = _mm256_add_pd(_mm256_mul_pd(dRow, dRow), _mm256_mul_pd(dColumn, dColumn));
      const __m256d w = PortableExp4(_mm256_div_pd(_mm256_xor_pd(d2, signBit), spreads));
      const __m256d dLuma = _mm256_sub_pd(_mm256_loadu_pd(&m.luma[b]), lumaA);
      const __m256d dBlue = _mm256_sub_pd(_mm256_loadu_pd(&m.blue[b]), blueA);
      const __m256d dRed = _mm256_sub_pd(_mm256_loadu_pd(&m.red[b]), redA);
      const __m256d distance = _mm256_sqrt_pd(_mm256_add_pd(
          _mm256_add_pd(_mm256_mul_pd(dLuma, dLuma), _mm256_mul_pd(dBlue, dBlue)), _mm256_mul_pd(dRed, dRed)));
      _mm256_storeu_pd(sum + b, _mm256_add_pd(_mm256_loadu_pd(sum + b),
                                              _mm256_mul_pd(_mm256_mul_pd(w, pixelsA), distance)));
      alignas(32) double terms[4];
      _mm256_store_pd(terms, _mm256_mul_pd(_mm256_mul_pd(w, _mm256_loadu_pd(&m.pixels[b])), distance));
      own += terms[0];
      own += terms[1];
      own += terms[2];
      own += terms[3];
    }
    for (; b < m.count; ++b) AddPhotoPair(m, spread, a, b, &own, sum);
    sum[a] = own;
  }
  return true;
}

}  // namespace findrect

#else

namespace findrect {
bool PhotoPairSumsAvx2(const PairMeans&, double, double*) { return false; }
}  // namespace findrect

#endif
