// SPDX-License-Identifier: Apache-2.0
// The one dispatch style of the library's vector kernels: each kernel is
// built once per lane width in its own file (compiled for that instruction
// set), and callers pick one by a SimdLevel, the best one by default. Every
// level gives the same bits as kScalar, the reference.
#ifndef FINDRECT_MEANSHIFT_SIMD_LEVEL_H
#define FINDRECT_MEANSHIFT_SIMD_LEVEL_H

namespace findrect {

enum class SimdLevel : int {
  kScalar = 0,
  kSse2 = 1,  // two double lanes
  kAvx2 = 2,  // four double lanes, with FMA
  kNeon = 3,  // two double lanes (AArch64)
};

// The widest level both this build and this processor have; kScalar in a
// build without vector kernels (FINDRECT_SIMD off, or neither x86 nor
// AArch64).
SimdLevel BestSimdLevel();

// Whether level can run here (kScalar always can).
bool SimdLevelAvailable(SimdLevel level);

}  // namespace findrect

#endif
