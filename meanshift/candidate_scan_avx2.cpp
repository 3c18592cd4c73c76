// SPDX-License-Identifier: Apache-2.0
// The candidate scan with four AVX double lanes; this file alone is compiled
// for AVX2 and only called where the processor has it.
#include "meanshift/candidate_scan.h"

#if defined(FINDRECT_X86_LANES)
#include <immintrin.h>

#include "meanshift/candidate_scan_kernel.h"

namespace findrect {

namespace {

struct Avx2Lanes {
  static constexpr int kCount = 4;
  using V = __m256d;
  static V Load(const float* p) { return _mm256_cvtps_pd(_mm_loadu_ps(p)); }
  static V Splat(double v) { return _mm256_set1_pd(v); }
  static V Sub(V a, V b) { return _mm256_sub_pd(a, b); }
  static V Mul(V a, V b) { return _mm256_mul_pd(a, b); }
  static V Add(V a, V b) { return _mm256_add_pd(a, b); }
  static unsigned Less(V a, V b) {
    return static_cast<unsigned>(_mm256_movemask_pd(_mm256_cmp_pd(a, b, _CMP_LT_OQ)));
  }
  static void StoreLanes(uint32_t* out, const uint32_t* lanes, uint32_t first) {
    const __m128i entries = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lanes));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                     _mm_add_epi32(entries, _mm_set1_epi32(static_cast<int>(first))));
  }
};

}  // namespace

CandidateScanFunction Avx2CandidateScan(size_t dims) { return ScansFor<Avx2Lanes>(dims); }

}  // namespace findrect

#else

namespace findrect {
CandidateScanFunction Avx2CandidateScan(size_t) { return nullptr; }
}  // namespace findrect

#endif
