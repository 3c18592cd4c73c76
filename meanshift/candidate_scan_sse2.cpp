// SPDX-License-Identifier: Apache-2.0
// The candidate scan with two SSE2 double lanes.
#include "meanshift/candidate_scan.h"

#if defined(FINDRECT_X86_LANES) && defined(__SSE2__)
#include <emmintrin.h>

#include "meanshift/candidate_scan_kernel.h"

namespace findrect {

namespace {

// Runs the shared scan loop on two double lanes per step, using only SSE2 operations.
// Sse2CandidateScan hands out the loop for the range dimension, or null in a build without these
// lanes, so that SelectCandidateScan takes the scalar scan.
struct Sse2Lanes {
  static constexpr int kCount = 2;
  using V = __m128d;
  static V Load(const float* p) {
    // Reads exactly the two floats that get widened; a full four-float load would touch eight more
    // bytes.
    return _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))));
  }
  static V Splat(double v) { return _mm_set1_pd(v); }
  static V Sub(V a, V b) { return _mm_sub_pd(a, b); }
  static V Mul(V a, V b) { return _mm_mul_pd(a, b); }
  static V Add(V a, V b) { return _mm_add_pd(a, b); }
  static unsigned Less(V a, V b) { return static_cast<unsigned>(_mm_movemask_pd(_mm_cmplt_pd(a, b))); }
  static void StoreLanes(uint32_t* out, const uint32_t* lanes, uint32_t first) {
    const __m128i entries = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lanes));
    // All four entries are stored although at most two count. The join flag survives the addition:
    // 0x80000001 with first 10 becomes 0x8000000B.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                     _mm_add_epi32(entries, _mm_set1_epi32(static_cast<int>(first))));
  }
};

}  // namespace

CandidateScanFunction Sse2CandidateScan(size_t dims) { return ScansFor<Sse2Lanes>(dims); }

}  // namespace findrect

#else

namespace findrect {
CandidateScanFunction Sse2CandidateScan(size_t) { return nullptr; }
}  // namespace findrect

#endif
