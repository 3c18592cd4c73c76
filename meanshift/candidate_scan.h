// SPDX-License-Identifier: Apache-2.0
// The distance test of the bucket filters' gather, for a row of candidates at
// once: which candidates lie within reach of the point in space and in range,
// and which of those are close enough in range to join its path.
#ifndef FINDRECT_MEANSHIFT_CANDIDATE_SCAN_H
#define FINDRECT_MEANSHIFT_CANDIDATE_SCAN_H

#include <cstddef>
#include <cstdint>

#include "meanshift/simd_level.h"

namespace findrect {

// The widest lane count of any scan: each plane needs this many entries
// past its last candidate minus one, and a passing list this many spare
// entries, since a batch reads and writes whole lanes.
constexpr int kScanLanes = 4;

// A passing candidate's slot; the top bit set when it also joins.
constexpr uint32_t kJoinFlag = 0x80000000u;

// One gather's question. Plane j holds coordinate j (column, row, then the
// range values, all normalised) of every candidate slot, as float; the
// tests widen each to double first, which is exact. A slot passes when
// (dx^2 + dy^2) < 1 and lift * dL * dL + (du^2 + dv^2 + ...) < 1, lift 4
// for a bright point and 1 otherwise (1 * e is e exactly); it joins when the
// range sum is below joinBelow.
struct CandidateScan {
  const float* const* planes;
  const double* here;  // the point, dims + 2 values
  size_t dims;         // range dimension
  double lift;
  double joinBelow;
  const int32_t* bounds;  // runCount pairs [first, end) of slots, in visiting order
  int runCount;
};

// Appends the passing slots of every run to out in visiting order (slot,
// or slot | kJoinFlag) and returns the end of the list. out needs room for
// every slot of the runs plus kScanLanes.
using CandidateScanFunction = uint32_t* (*)(const CandidateScan& scan, uint32_t* out);

// The scan of the given level for a range dimension (1 and 3 are
// specialised, any other is read at run time); the scalar one when level is
// not available here.
CandidateScanFunction SelectCandidateScan(SimdLevel level, size_t dims);

// Each level's scans, as built in their own files; null in a build without it.
CandidateScanFunction ScalarCandidateScan(size_t dims);
CandidateScanFunction Sse2CandidateScan(size_t dims);
CandidateScanFunction Avx2CandidateScan(size_t dims);
CandidateScanFunction NeonCandidateScan(size_t dims);

}  // namespace findrect

#endif
