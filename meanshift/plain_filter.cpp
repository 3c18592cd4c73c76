// SPDX-License-Identifier: Apache-2.0
// Speed-up level 0: mean shift over the full spatial window of every point.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "meanshift/ms_image_processor.h"

namespace findrect {

namespace {

// Bounds of the window around coordinate c with half-width h, as stored in
// windowMin/Max: the nudges keep a neighbour at exactly h outside.
void WindowBounds(double c, double h, int32_t extent, int32_t* lo, int32_t* hi) {
  // Adding 0.99 before truncating rounds nearly every fraction up; the distance test in the
  // searches settles the rest. For c = 10.5 and h = 3, first is 8.49001 and lo 8, last is 13.49999
  // and hi 13.
  const double first = ((c - h) + 0.00001) + 0.99;
  *lo = first >= 0 ? static_cast<int32_t>(first) : 0;
  // Compared as a double before the cast, so a bandwidth far wider than the lattice is clamped,
  // not converted out of int32_t range.
  const double last = (c + h) - 0.00001;
  *hi = last >= extent ? extent - 1 : static_cast<int32_t>(last);
}

}  // namespace

void msImageProcessor::SearchUniform(double* shift, const double* point) {
  const float hf = bandwidths[0];
  const double h = hf;
  const double q = static_cast<double>(hf * hf);
  const double x = point[0];
  const double y = point[1];
  WindowBounds(x, h, latticeWidth, &windowMinX, &windowMaxX);
  WindowBounds(y, h, latticeHeight, &windowMinY, &windowMaxY);
  const size_t n = static_cast<size_t>(rangeDims);
  const bool bright = point[2] > 80;
  for (int32_t r = windowMinY; r <= windowMaxY; ++r) {
    const double dy = r - y;
    for (int32_t col = windowMinX; col <= windowMaxX; ++col) {
      const double dx = col - x;
      if (!((dx * dx + dy * dy) / q < 1)) continue;
      const size_t p = static_cast<size_t>(r) * static_cast<size_t>(latticeWidth) + static_cast<size_t>(col);
      const float* values = &rangeData[p * n];
      bool accepted = true;
      size_t o = 0;
      for (int32_t k = 1; k < subspaceCount && accepted; ++k) {
        const double bw = bandwidths[static_cast<size_t>(k)];
        const size_t dims = static_cast<size_t>(subspaceDims[static_cast<size_t>(k)]);
        double sum = 0;
        for (size_t j = 0; j < dims; ++j) {
          const double e = (values[o + j] - point[2 + o + j]) / bw;
          // L* differences of a bright point count double.
          sum += (j == 0 && bright) ? 4 * e * e : e * e;
        }
        accepted = sum < 1;
        o += dims;
      }
      if (!accepted) continue;
      const double t = 1.0f - pointSuppression[p];
      shift[0] += col * t;
      shift[1] += r * t;
      for (size_t i = 0; i < n; ++i) shift[2 + i] += values[i] * t;
      weightSum += t;
    }
  }
}

void msImageProcessor::SearchWeighted(double* shift, const double* point) {
  const float hf = bandwidths[0];
  const double h = hf;
  const double q = static_cast<double>(hf * hf);
  const double x = point[0];
  const double y = point[1];
  WindowBounds(x, h, latticeWidth, &windowMinX, &windowMaxX);
  WindowBounds(y, h, latticeHeight, &windowMinY, &windowMaxY);
  const size_t n = static_cast<size_t>(rangeDims);
  double* scratch = distanceScratch.data();
  for (int32_t r = windowMinY; r <= windowMaxY; ++r) {
    const double dy = r - y;
    for (int32_t col = windowMinX; col <= windowMaxX; ++col) {
      const double dx = col - x;
      scratch[0] = dx * dx / q;
      scratch[1] = dy * dy / q;
      if (!(supportLimits[0] > scratch[0] + scratch[1])) continue;
      const size_t p = static_cast<size_t>(r) * static_cast<size_t>(latticeWidth) + static_cast<size_t>(col);
      const float* values = &rangeData[p * n];
      bool accepted = true;
      size_t o = 0;
      for (int32_t k = 1; k < subspaceCount && accepted; ++k) {
        const double bw = bandwidths[static_cast<size_t>(k)];
        const size_t dims = static_cast<size_t>(subspaceDims[static_cast<size_t>(k)]);
        double sum = 0;
        for (size_t j = 0; j < dims; ++j) {
          const double e = (values[o + j] - point[2 + o + j]) / bw;
          scratch[2 + o + j] = e * e;
          sum += e * e;
        }
        accepted = supportLimits[static_cast<size_t>(k)] > sum;
        o += dims;
      }
      if (!accepted) continue;
      double w = 1;
      size_t first = 0;
      for (int32_t m = 0; m < subspaceCount; ++m) {
        const size_t dims = static_cast<size_t>(subspaceDims[static_cast<size_t>(m)]);
        if (kernelTypes[static_cast<size_t>(m)] != KernelUniform) {
          double u = 0;
          for (size_t j = 0; j < dims; ++j) u += scratch[first + j];
          w *= TableWeight(m, u);
        }
        first += dims;
      }
      shift[0] += w * col;
      shift[1] += w * r;
      for (size_t i = 0; i < n; ++i) shift[2 + i] += values[i] * w;
      weightSum += w;
    }
  }
}

void msImageProcessor::ShiftVector(double* shift, const double* point) {
  const size_t entries = static_cast<size_t>(rangeDims) + 2;
  for (size_t j = 0; j < entries; ++j) shift[j] = 0;
  weightSum = 0;
  if (allUniform) {
    SearchUniform(shift, point);
  } else {
    SearchWeighted(shift, point);
  }
  // The shift is the weighted mean minus the point: weights of 1 at columns 4, 5 and 7, seen from
  // x = 5, give 16 / 3 - 5 = 0.33. Without any weight it is zero, which FilterPlain takes as
  // convergence.
  if (weightSum > 0) {
    for (size_t j = 0; j < entries; ++j) shift[j] = shift[j] / weightSum - point[j];
  } else {
    for (size_t j = 0; j < entries; ++j) shift[j] = 0;
  }
}

bool msImageProcessor::StartFilter(float sigmaS, float sigmaR) {
  if (latticeHeight == 0) {
    ReportError("msImageProcessor", "LFilter", "Lattice height and width are undefined.");
    return false;
  }
  bandwidths[0] = sigmaS;
  // The negated comparison refuses NaN as well as zero and negative values.
  if (!(sigmaS > 0)) {
    ReportError("msImageProcessor", "Segment", "sigmaS and/or sigmaR is zero or negative.");
    return false;
  }
  bandwidths[1] = sigmaR;
  if (!(sigmaR > 0)) {
    ReportError("msImageProcessor", "Segment", "sigmaS and/or sigmaR is zero or negative.");
    return false;
  }
  return true;
}

void msImageProcessor::FilterPlain(float sigmaS, float sigmaR) {
  if (!StartFilter(sigmaS, sigmaR)) return;
  const size_t n = static_cast<size_t>(rangeDims);
  const size_t entries = n + 2;
  std::vector<double> point(entries);
  std::vector<double> shift(entries);
  const int64_t width = latticeWidth;
  for (int64_t p = 0; p < latticeSize; ++p) {
    point[0] = static_cast<double>(p % width);
    point[1] = static_cast<double>(p / width);
    for (size_t i = 0; i < n; ++i) point[2 + i] = rangeData[static_cast<size_t>(p) * n + i];
    ShiftVector(shift.data(), point.data());
    double m = 0;
    for (size_t j = 0; j < entries; ++j) m += shift[j] * shift[j];
    int steps = 1;
    // m is the squared shift over position and features together, so the climb ends below a length
    // of 0.1, or after 100 ShiftVector calls including the first.
    while (m >= 0.01 && steps < 100) {
      for (size_t j = 0; j < entries; ++j) point[j] += shift[j];
      ShiftVector(shift.data(), point.data());
      m = 0;
      for (size_t j = 0; j < entries; ++j) m += shift[j] * shift[j];
      ++steps;
    }
    // Whichever condition ended the loop, its last shift has not been applied yet.
    for (size_t j = 0; j < entries; ++j) point[j] += shift[j];
    for (size_t i = 0; i < n; ++i) {
      // Only the features of the mode are kept, not its position. rangeData stays unchanged, so no
      // point depends on the order of the scan.
      pointModes[static_cast<size_t>(p) * n + i] = static_cast<float>(point[2 + i]);
    }
  }
}

}  // namespace findrect
