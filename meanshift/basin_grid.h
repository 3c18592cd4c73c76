// SPDX-License-Identifier: Apache-2.0
// The bucket grid of the accelerated filters: unit cells of the normalised
// (column, row, first range value) space, with one empty layer around.
#ifndef FINDRECT_MEANSHIFT_BASIN_GRID_H
#define FINDRECT_MEANSHIFT_BASIN_GRID_H

#include <cstdint>
#include <limits>
#include <new>

namespace findrect {

struct BucketGrid {
  int64_t nx = 0;
  int64_t ny = 0;
  int64_t nz = 0;
  float minL = 0.0f;

  // Sides in single precision, truncated: trunc(W / sigmaS + 3) and so on.
  // A grid that cannot be indexed in 64 bits (a tiny bandwidth) fails as
  // an exhausted allocation does.
  static BucketGrid Make(int32_t width, int32_t height, float sigmaS, float minL, float maxL) {
    BucketGrid grid;
    grid.nx = Side(static_cast<float>(width) / sigmaS + 3.0f);
    grid.ny = Side(static_cast<float>(height) / sigmaS + 3.0f);
    grid.nz = Side((maxL - minL) + 3.0f);
    grid.minL = minL;
    if (grid.nx * grid.ny > std::numeric_limits<int64_t>::max() / grid.nz - 1) {
      throw std::bad_alloc();
    }
    return grid;
  }

  int64_t Cells() const { return nx * ny * nz; }

  // Cell of a normalised vector; the subtraction is in the vector's precision.
  template <typename T>
  int64_t Cell(T x, T y, T l) const {
    return (static_cast<int64_t>(x) + 1) +
           nx * ((static_cast<int64_t>(y) + 1) + ny * (static_cast<int64_t>(l - T(minL)) + 1));
  }

  // Where the same cell is kept: the layers of one column and row side by
  // side, so that the cells a search visits one after the other (the layer
  // fastest) are neighbours in memory.
  template <typename T>
  int64_t Stack(T x, T y, T l) const {
    return (static_cast<int64_t>(l - T(minL)) + 1) +
           nz * ((static_cast<int64_t>(x) + 1) + nx * (static_cast<int64_t>(y) + 1));
  }

 private:
  static int64_t Side(float v) {
    if (!(v < 2147483648.0f)) throw std::bad_alloc();  // NaN too
    return static_cast<int64_t>(v);
  }
};

}  // namespace findrect

#endif
