// SPDX-License-Identifier: Apache-2.0
#include "meanshift/simd_level.h"

namespace findrect {

// Levels whose case is compiled out fall to the default and count as unavailable, so BestSimdLevel
// can probe the same list in every build, ending at scalar.
bool SimdLevelAvailable(SimdLevel level) {
  switch (level) {
    case SimdLevel::kScalar:
      return true;
#if defined(FINDRECT_X86_LANES)
#if defined(__SSE2__)
    case SimdLevel::kSse2:
      return true;
#endif
    case SimdLevel::kAvx2:
      return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#endif
#if defined(FINDRECT_NEON_LANES) && defined(__aarch64__)
    case SimdLevel::kNeon:
      return true;
#endif
    default:
      return false;
  }
}

SimdLevel BestSimdLevel() {
  if (SimdLevelAvailable(SimdLevel::kNeon)) return SimdLevel::kNeon;
  // Asked before SSE2, which an AVX2 processor also has and would otherwise win.
  if (SimdLevelAvailable(SimdLevel::kAvx2)) return SimdLevel::kAvx2;
  if (SimdLevelAvailable(SimdLevel::kSse2)) return SimdLevel::kSse2;
  return SimdLevel::kScalar;
}

}  // namespace findrect
