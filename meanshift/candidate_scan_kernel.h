// SPDX-License-Identifier: Apache-2.0
// The candidate scan, written once over a lane type L; each scan file
// includes it with its own L and compiles it for its instruction set. Kept
// in an unnamed namespace, and free of library templates, so that no inline
// function compiled for one instruction set can stand in for another.
//
// L provides: kCount lanes of double V; Load(const float*) (kCount floats,
// widened), Splat(double), Sub, Mul, Add, and Less(a, b), the bit mask of the
// lanes with a < b (false for NaN, as the scalar test).
#ifndef FINDRECT_MEANSHIFT_CANDIDATE_SCAN_KERNEL_H
#define FINDRECT_MEANSHIFT_CANDIDATE_SCAN_KERNEL_H

#include <cstddef>
#include <cstdint>

#include "meanshift/candidate_scan.h"

namespace findrect {
namespace {

// kDims 0: the range dimension is read at run time.
template <class L, int kDims>
uint32_t* ScanCandidates(const CandidateScan& scan, uint32_t* out) {
  using V = typename L::V;
  const size_t dims = kDims > 0 ? static_cast<size_t>(kDims) : scan.dims;
  const float* const* planes = scan.planes;
  const V one = L::Splat(1.0);
  const V lift = L::Splat(scan.lift);
  const V joinBelow = L::Splat(scan.joinBelow);
  const V hereX = L::Splat(scan.here[0]);
  const V hereY = L::Splat(scan.here[1]);
  const V hereL = L::Splat(scan.here[2]);
  const V hereU = L::Splat(dims > 1 ? scan.here[3] : 0.0);
  const V hereV = L::Splat(dims > 2 ? scan.here[4] : 0.0);
  for (int r = 0; r < scan.runCount; ++r) {
    const int32_t end = scan.bounds[2 * r + 1];
    for (int32_t idx = scan.bounds[2 * r]; idx < end; idx += L::kCount) {
      const size_t i = static_cast<size_t>(idx);
      const V sx = L::Sub(L::Load(planes[0] + i), hereX);
      const V sy = L::Sub(L::Load(planes[1] + i), hereY);
      const V ds = L::Add(L::Mul(sx, sx), L::Mul(sy, sy));
      const V e = L::Sub(L::Load(planes[2] + i), hereL);
      V dr = L::Mul(L::Mul(lift, e), e);
      if (dims > 1) {
        // The rest of the range sum on its own, from its first term (0 + f * f
        // is f * f exactly), then added to the first.
        const V fu = L::Sub(L::Load(planes[3] + i), hereU);
        V rest = L::Mul(fu, fu);
        if (dims > 2) {
          const V fv = L::Sub(L::Load(planes[4] + i), hereV);
          rest = L::Add(rest, L::Mul(fv, fv));
        }
        for (size_t k = 3; k < dims; ++k) {
          const V f = L::Sub(L::Load(planes[2 + k] + i), L::Splat(scan.here[2 + k]));
          rest = L::Add(rest, L::Mul(f, f));
        }
        dr = L::Add(dr, rest);
      }
      unsigned pass = L::Less(ds, one) & L::Less(dr, one);
      const unsigned joins = L::Less(dr, joinBelow);
      const int32_t left = end - idx;
      if (left < L::kCount) pass &= (1u << left) - 1u;
      // Every lane is written, the list end moves past the passing ones only:
      // no branch on the outcome of the test.
      for (int lane = 0; lane < L::kCount; ++lane) {
        *out = static_cast<uint32_t>(idx + lane) | (((joins >> lane) & 1u) << 31);
        out += (pass >> lane) & 1u;
      }
    }
  }
  return out;
}

template <class L>
CandidateScanFunction ScansFor(size_t dims) {
  if (dims == 3) return &ScanCandidates<L, 3>;
  if (dims == 1) return &ScanCandidates<L, 1>;
  return &ScanCandidates<L, 0>;
}

}  // namespace
}  // namespace findrect

#endif
