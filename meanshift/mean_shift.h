// SPDX-License-Identifier: Apache-2.0
// MeanShift: kernel, lattice input and search state shared by the segmenter.
#ifndef FINDRECT_MEANSHIFT_MEAN_SHIFT_H
#define FINDRECT_MEANSHIFT_MEAN_SHIFT_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "findrect/internal/default_init_vector.h"

namespace findrect {

// Kernel profile of one subspace.
enum KernelType : int32_t {
  KernelUniform = 0,
  KernelGaussian = 1,
  KernelTabulated = 2,
};

// A user table for one KernelTabulated subspace: sampleCount + 1 weights at
// squared distances 0, limit / sampleCount, ..., limit.
struct CustomKernel {
  std::vector<double> values;
  double limit = 0.0;
  int32_t sampleCount = 0;
  int32_t subspace = 0;  // counted from 1
  std::unique_ptr<CustomKernel> next;
};

// A vector for arrays that are written in full before they are read.
template <typename T>
using WorkArray = internal::DefaultInitVector<T>;

// Sets v to n copies of value. A count that cannot be held
// fails like any other exhausted allocation (std::bad_alloc), never by
// wrapping around on a narrow size_t.
template <typename T, typename A>
void AllocateArray(std::vector<T, A>& v, int64_t n, T value = T()) {
  if (n < 0 || static_cast<uint64_t>(n) > v.max_size()) throw std::bad_alloc();
  v.assign(static_cast<size_t>(n), value);
}

// Sets v to n elements left unset; sized like AllocateArray.
template <typename T>
void AllocateWorkArray(WorkArray<T>& v, int64_t n) {
  if (n < 0 || static_cast<uint64_t>(n) > v.max_size()) throw std::bad_alloc();
  v.clear();
  v.resize(static_cast<size_t>(n));
}

// Frees v's storage, not only its elements.
template <typename T, typename A>
void ReleaseArray(std::vector<T, A>& v) {
  std::vector<T, A>().swap(v);
}

// The members are plain data, open to the segmenter's stages and to tests.
class MeanShift {
 public:
  MeanShift() = default;
  virtual ~MeanShift();
  MeanShift(const MeanShift&) = delete;
  MeanShift& operator=(const MeanShift&) = delete;

  // Defines count subspaces (types, bandwidths, dimensions); a failure sets
  // errorState and leaves kernelReady false. Builds the lookup tables.
  void SetKernel(const int32_t* types, const float* bandwidthValues, const int32_t* dims,
                 int32_t count);
  // Builds kernelTables, supportLimits, tableSteps and allUniform from
  // kernelTypes. A KernelTabulated subspace without a custom record ends the
  // process (status 1) after a message on stderr.
  void generateLookupTable();
  // Copies height x width points of rangeDimension values each. Rejects a
  // size of 0 or less, and a point count beyond 32 bits, through errorState.
  void SetLattice(const float* values, int32_t height, int32_t width, int32_t rangeDimension);
  // Records an error unless kernel and lattice are ready and the kernel's
  // dimensions add up to expected (two spatial plus the range values).
  void CheckReady(int64_t expected);
  // Records an error; the texts are not kept and nothing is printed.
  void ReportError(const char* className, const char* operation, const char* message);
  void ReleaseKernel();
  void ReleaseLattice();
  void ReleaseCustomKernels();
  void ReleaseAll();

  // Weight of non-uniform subspace i at normalised squared distance u
  // (0 <= u < supportLimits[i]): linear interpolation in its table.
  double TableWeight(int32_t i, double u) const;

  int32_t errorState = 0;
  int32_t latticeSize = 0;
  int32_t rangeDims = 0;
  int32_t subspaceCount = 0;
  std::vector<int32_t> subspaceDims;
  std::vector<float> rangeData;
  int32_t latticeHeight = 0;
  int32_t latticeWidth = 0;
  std::vector<float> bandwidths;
  std::vector<float> supportLimits;
  WorkArray<uint8_t> basinMarks;
  WorkArray<int32_t> basinMembers;
  int32_t basinMemberCount = 0;
  std::vector<float> pointSuppression;
  bool kernelReady = false;
  bool latticeReady = false;
  bool outputsReady = false;
  std::vector<int32_t> kernelTypes;
  std::vector<std::vector<double>> kernelTables;
  std::vector<double> tableSteps;
  bool allUniform = false;
  std::unique_ptr<CustomKernel> customKernels;
  const CustomKernel* customCursor = nullptr;
  std::vector<double> distanceScratch;
  double weightSum = 0.0;
  int32_t windowMinX = 0;
  int32_t windowMaxX = 0;
  int32_t windowMinY = 0;
  int32_t windowMaxY = 0;
};

}  // namespace findrect

#endif
