// SPDX-License-Identifier: Apache-2.0
// The candidate scan, written once over a lane type L; each scan file
// includes it with its own L and compiles it for its instruction set. Kept
// in an unnamed namespace, and free of library templates, so that no inline
// function compiled for one instruction set can stand in for another.
//
// L provides: kCount lanes of double V; Load(const float*) (kCount floats,
// widened), Splat(double), Sub, Mul, Add, and Less(a, b), the bit mask of the
// lanes with a < b (false for NaN, as the scalar test); and
// StoreLanes(out, lanes, first), which writes the kScanLanes entries
// lanes[k] + first to out.
#ifndef FINDRECT_MEANSHIFT_CANDIDATE_SCAN_KERNEL_H
#define FINDRECT_MEANSHIFT_CANDIDATE_SCAN_KERNEL_H

#include <cstddef>
#include <cstdint>

#include "meanshift/candidate_scan.h"

namespace findrect {
namespace {

// The passing lanes of a batch of kScanLanes, packed: for every pass mask and
// join mask (index pass | joins << 4), the offsets of the passing lanes in
// lane order, each with its join flag, and for every pass mask their count.
// Adding the batch's first slot to an entry gives the list entry (slots stay
// below 2^31 - kScanLanes, so the flag bit is never carried into).
struct PackTable {
  uint32_t lanes[256][kScanLanes];
  uint32_t count[16];
};

constexpr PackTable MakePackTable() {
  PackTable t{};
  for (unsigned pass = 0; pass < 16; ++pass) {
    for (unsigned joins = 0; joins < 16; ++joins) {
      unsigned k = 0;
      for (unsigned lane = 0; lane < kScanLanes; ++lane) {
        if (((pass >> lane) & 1u) == 0) continue;
        t.lanes[pass | joins << 4][k++] = lane | (((joins >> lane) & 1u) << 31);
      }
      t.count[pass] = k;
    }
  }
  return t;
}

constexpr PackTable kPackTable = MakePackTable();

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
      // The lanes past the run's end belong to the next cells.
      const int32_t left = end - idx;
      const int32_t live = left < L::kCount ? left : L::kCount;
      pass &= (1u << live) - 1u;
      // Every lane is written, the list end moves past the passing ones only:
      // no branch on the outcome of the test.
      L::StoreLanes(out, kPackTable.lanes[pass | joins << 4], static_cast<uint32_t>(idx));
      out += kPackTable.count[pass];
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
