// SPDX-License-Identifier: Apache-2.0
// The candidate scan with two NEON double lanes (AArch64, where NEON is
// always present).
#include "meanshift/candidate_scan.h"

#if defined(FINDRECT_NEON_LANES) && defined(__aarch64__)
#include <arm_neon.h>

#include "meanshift/candidate_scan_kernel.h"

namespace findrect {

namespace {

// Lets the shared scan loop run two slots at a time, with floats widened to double before any
// arithmetic. NeonCandidateScan picks the loop for the range dimension, and a build without these
// lanes returns null, which makes SelectCandidateScan fall back to the scalar scan.
struct NeonLanes {
  static constexpr int kCount = 2;
  using V = float64x2_t;
  static V Load(const float* p) { return vcvt_f64_f32(vld1_f32(p)); }
  static V Splat(double v) { return vdupq_n_f64(v); }
  static V Sub(V a, V b) { return vsubq_f64(a, b); }
  static V Mul(V a, V b) { return vmulq_f64(a, b); }
  static V Add(V a, V b) { return vaddq_f64(a, b); }
  static unsigned Less(V a, V b) {
    const uint64x2_t less = vcltq_f64(a, b);
    // A true comparison fills its lane with ones, so masking lane 0 with 1 and lane 1 with 2 gives
    // the lane mask directly: only the second lane true yields 2.
    return static_cast<unsigned>((vgetq_lane_u64(less, 0) & 1u) | (vgetq_lane_u64(less, 1) & 2u));
  }
  static void StoreLanes(uint32_t* out, const uint32_t* lanes, uint32_t first) {
    vst1q_u32(out, vaddq_u32(vld1q_u32(lanes), vdupq_n_u32(first)));
  }
};

}  // namespace

CandidateScanFunction NeonCandidateScan(size_t dims) { return ScansFor<NeonLanes>(dims); }

}  // namespace findrect

#else

namespace findrect {
CandidateScanFunction NeonCandidateScan(size_t) { return nullptr; }
}  // namespace findrect

#endif
