// SPDX-License-Identifier: Apache-2.0
// Kernel and lattice definition, lookup tables, readiness check and releases.
#include "meanshift/mean_shift.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <new>
#include <utility>

namespace findrect {

namespace {

// 2.9 squared: the Gaussian is cut where its weight falls below 1.5 %.
constexpr float kGaussianLimit = 8.41f;
// Squared distance between neighbouring table entries.
constexpr double kGaussianStep = 0.525625;  // 8.41 / 16
// Sixteen intervals need seventeen samples, so that the last one sits exactly on the limit.
constexpr int kGaussianEntries = 17;

}  // namespace

MeanShift::~MeanShift() { ReleaseAll(); }

void MeanShift::SetKernel(const int32_t* types, const float* bandwidthValues, const int32_t* dims,
                          int32_t count) {
  if (subspaceCount != 0) ReleaseKernel();
  subspaceCount = count;
  if (count <= 0) {
    errorState = 1;
    return;
  }
  AllocateArray(subspaceDims, count);
  AllocateArray(bandwidths, count);
  AllocateArray(kernelTypes, count);
  AllocateArray(supportLimits, count);
  AllocateArray(tableSteps, count);
  int64_t total = 0;
  for (int32_t i = 0; i < count; ++i) {
    bandwidths[static_cast<size_t>(i)] = bandwidthValues[i];
    if (!(bandwidths[static_cast<size_t>(i)] > 0.0f)) {  // NaN fails too
      errorState = 1;
      return;
    }
    subspaceDims[static_cast<size_t>(i)] = dims[i];
    if (subspaceDims[static_cast<size_t>(i)] <= 0) {
      errorState = 1;
      return;
    }
    kernelTypes[static_cast<size_t>(i)] = types[i];
    total += dims[i];
  }
  AllocateArray(distanceScratch, total);
  generateLookupTable();
  if (errorState != 1) kernelReady = true;
}

void MeanShift::generateLookupTable() {
  kernelTables.assign(static_cast<size_t>(subspaceCount), std::vector<double>());
  allUniform = true;
  for (int32_t i = 0; i < subspaceCount; ++i) {
    switch (kernelTypes[static_cast<size_t>(i)]) {
      case KernelUniform:
        supportLimits[static_cast<size_t>(i)] = 1.0f;
        tableSteps[static_cast<size_t>(i)] = 1.0;
        break;
      case KernelGaussian: {
        allUniform = false;
        std::vector<double>& table = kernelTables[static_cast<size_t>(i)];
        table.resize(kGaussianEntries);
        for (int k = 0; k < kGaussianEntries; ++k) table[static_cast<size_t>(k)] = std::exp((-k * kGaussianStep) * 0.5);
        supportLimits[static_cast<size_t>(i)] = kGaussianLimit;
        tableSteps[static_cast<size_t>(i)] = kGaussianStep;
        break;
      }
      case KernelTabulated: {
        allUniform = false;
        customCursor = customKernels.get();
        while (customCursor != nullptr && customCursor->subspace != i + 1) {
          customCursor = customCursor->next.get();
        }
        if (customCursor == nullptr) {
          std::fprintf(stderr,
                       "\ngenerateLookupTable Fatal Error: User defined kernel for subspace %d "
                       "undefined.\n\nAborting Program.\n\n",
                       static_cast<int>(i + 1));
          std::exit(1);
        }
        kernelTables[static_cast<size_t>(i)] = customCursor->values;
        supportLimits[static_cast<size_t>(i)] = static_cast<float>(customCursor->limit);
        tableSteps[static_cast<size_t>(i)] =
            customCursor->limit / static_cast<double>(static_cast<float>(customCursor->sampleCount));
        break;
      }
      default:
        errorState = 1;
        break;
    }
  }
}

void MeanShift::SetLattice(const float* values, int32_t height, int32_t width,
                           int32_t rangeDimension) {
  // rangeData is tested too, because a call that returns on an earlier error has already copied
  // its values while latticeReady is still false.
  if (latticeReady || !rangeData.empty()) ReleaseLattice();
  latticeHeight = height;
  if (height <= 0) {
    errorState = 1;
    return;
  }
  latticeWidth = width;
  if (width <= 0) {
    errorState = 1;
    return;
  }
  rangeDims = rangeDimension;
  if (rangeDimension <= 0) {
    errorState = 1;
    return;
  }
  // latticeSize is 32-bit: a lattice whose point count does not fit is refused.
  const int64_t points = static_cast<int64_t>(height) * width;
  // The product was formed in 64 bits, so 50000 x 50000 arrives here as 2500000000 and is refused
  // instead of wrapping.
  if (points > std::numeric_limits<int32_t>::max()) {
    errorState = 1;
    return;
  }
  latticeSize = static_cast<int32_t>(points);
  const int64_t count = points * rangeDimension;
  // Copied straight in, not zero-filled first.
  if (static_cast<uint64_t>(count) > rangeData.max_size()) throw std::bad_alloc();
  // The lattice owns this copy, so the caller may reuse or free its buffer afterwards.
  rangeData.assign(values, values + count);
  // errorState is not cleared here: an error recorded before this call also keeps the lattice from
  // becoming ready.
  if (errorState == 1) return;
  AllocateArray(pointSuppression, points);
  // Results of an earlier lattice do not describe the new points.
  outputsReady = false;
  latticeReady = true;
}

void MeanShift::CheckReady(int64_t expected) {
  if (!kernelReady || !latticeReady) {
    errorState = 1;
    return;
  }
  int64_t total = 0;
  for (int32_t i = 0; i < subspaceCount; ++i) total += subspaceDims[static_cast<size_t>(i)];
  // The searches hold the spatial subspace to two coordinates; any other
  // split would shift the range subspaces past the end of a point.
  if (total != expected || (subspaceCount > 1 && subspaceDims[0] != 2)) errorState = 1;
}

void MeanShift::ReportError(const char*, const char*, const char*) { errorState = 1; }

// The custom records stay in place, so SetKernel can drop the old kernel and generateLookupTable
// still finds the user tables.
void MeanShift::ReleaseKernel() {
  ReleaseArray(kernelTypes);
  ReleaseArray(bandwidths);
  ReleaseArray(subspaceDims);
  ReleaseArray(distanceScratch);
  ReleaseArray(tableSteps);
  ReleaseArray(supportLimits);
  if (subspaceCount > 0) ReleaseArray(kernelTables);
  subspaceCount = 0;
}

void MeanShift::ReleaseLattice() {
  ReleaseArray(rangeData);
  latticeSize = 0;
  rangeDims = 0;
  latticeWidth = 0;
  latticeHeight = 0;
  latticeReady = false;
}

void MeanShift::ReleaseCustomKernels() {
  // Iterative, so a long list cannot exhaust the stack through nested destructors.
  while (customKernels) {
    // The tail is detached first, so the assignment below destroys a single node whose next is
    // already null.
    std::unique_ptr<CustomKernel> next = std::move(customKernels->next);
    customKernels = std::move(next);
  }
  // The cursor does not own its record and would otherwise point into the freed list.
  customCursor = nullptr;
}

void MeanShift::ReleaseAll() {
  ReleaseArray(pointSuppression);
  ReleaseCustomKernels();
  ReleaseKernel();
  ReleaseLattice();
}

double MeanShift::TableWeight(int32_t i, double u) const {
  const std::vector<double>& table = kernelTables[static_cast<size_t>(i)];
  const double s = tableSteps[static_cast<size_t>(i)];
  int64_t x = static_cast<int64_t>(u / s);
  // A user table's limit narrowed to float may lie a hair past its last
  // interval; stay on the last one rather than read beyond the table.
  const int64_t last = static_cast<int64_t>(table.size()) - 2;
  if (last < 0) return table.empty() ? 0.0 : table[0];
  if (x > last) x = last;
  const double lo = s * static_cast<double>(x);
  const double hi = s * static_cast<double>(x + 1);
  return ((hi - u) * table[static_cast<size_t>(x)] + (u - lo) * table[static_cast<size_t>(x + 1)]) / (hi - lo);
}

}  // namespace findrect
