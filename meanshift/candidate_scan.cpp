// SPDX-License-Identifier: Apache-2.0
// The scalar candidate scan (the reference every wider one must match bit
// for bit) and the choice between the scans.
#include "meanshift/candidate_scan.h"

#include "meanshift/candidate_scan_kernel.h"

namespace findrect {

namespace {

struct ScalarLanes {
  static constexpr int kCount = 1;
  using V = double;
  static V Load(const float* p) { return static_cast<double>(*p); }
  static V Splat(double v) { return v; }
  static V Sub(V a, V b) { return a - b; }
  static V Mul(V a, V b) { return a * b; }
  static V Add(V a, V b) { return a + b; }
  static unsigned Less(V a, V b) { return a < b ? 1u : 0u; }
  static void StoreLanes(uint32_t* out, const uint32_t* lanes, uint32_t first) {
    for (int k = 0; k < kScanLanes; ++k) out[k] = lanes[k] + first;
  }
};

}  // namespace

CandidateScanFunction ScalarCandidateScan(size_t dims) { return ScansFor<ScalarLanes>(dims); }

CandidateScanFunction SelectCandidateScan(SimdLevel level, size_t dims) {
  CandidateScanFunction scan = nullptr;
  if (SimdLevelAvailable(level)) {
    if (level == SimdLevel::kAvx2) scan = Avx2CandidateScan(dims);
    if (level == SimdLevel::kSse2) scan = Sse2CandidateScan(dims);
    if (level == SimdLevel::kNeon) scan = NeonCandidateScan(dims);
  }
  return scan != nullptr ? scan : ScalarCandidateScan(dims);
}

}  // namespace findrect
