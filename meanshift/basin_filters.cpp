// SPDX-License-Identifier: Apache-2.0
// Speed-up levels 1 and 2: normalised bucket-grid search with early stops.
//
// The steps of a run: the points in normalised units (NormalisePoints), the
// bucket grid over them (SortIntoBuckets: the points of each cell side by
// side, one plane per coordinate), then for every point not yet settled a
// path of mean shift steps (FilterBuckets), each step a gather over the 27
// cells around the point (BucketGather): the distance test for whole runs of
// candidates (candidate_scan.h) and the sums over the passing ones, in
// visiting order.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "meanshift/basin_grid.h"
#include "meanshift/bucket_buffers.h"
#include "meanshift/candidate_scan.h"
#include "meanshift/ms_image_processor.h"

namespace findrect {

namespace {

constexpr double kConverged = 0.01;  // squared shift, pixels and range units
constexpr int kMaxShifts = 100;
constexpr double kLevel1Jump = 0.5;

// Grows v to at least n entries, keeping its contents; by doubling, so that
// an array that is only ever filled in part never touches its unused pages.
template <typename T>
T* GrowTo(WorkArray<T>& v, size_t n) {
  if (v.size() < n) v.resize(std::max(n, 2 * v.size()));
  return v.data();
}

// Column / sigmaS, row / sigmaS and each range value / sigmaR, in single
// precision, point after point. Row by row: the column and row quotients
// are the same for every point that shares them, so each is divided once.
void NormalisePoints(const float* rangeData, int64_t width, int64_t height, size_t n, float sigmaS,
                     float sigmaR, float* table) {
  const size_t stride = n + 2;
  std::vector<float> columnTerm(static_cast<size_t>(width));
  for (int64_t x = 0; x < width; ++x) columnTerm[static_cast<size_t>(x)] = static_cast<float>(x) / sigmaS;
  for (int64_t y = 0; y < height; ++y) {
    const float rowTerm = static_cast<float>(y) / sigmaS;
    for (int64_t x = 0; x < width; ++x) {
      const size_t p = static_cast<size_t>(y * width + x);
      float* s = &table[p * stride];
      s[0] = columnTerm[static_cast<size_t>(x)];
      s[1] = rowTerm;
      const float* values = &rangeData[p * n];
      for (size_t i = 0; i < n; ++i) s[2 + i] = values[i] / sigmaR;
    }
  }
}

// The bucket grid and where its cells' points lie.
struct BucketLayout {
  BucketGrid grid;
  const int32_t* cellStart;  // slots of cell c: cellStart[c] .. cellStart[c + 1] - 1
  const int32_t* order;      // the point in each slot
  const float* planes[5];    // coordinate j of slot s at planes[j][s]; 5 for 3 range values
  std::vector<const float*> planeList;  // all stride planes, any range dimension
  const float* weights;      // null: every weight is 1
};

// The points of a cell lie together, from the highest index down (the
// order of insertion at the head of a chain), each with its coordinates and
// weight, so that a gather reads memory in order. kScanLanes - 1 spare
// entries after each plane let the last batch of a run read past its end.
BucketLayout SortIntoBuckets(const float* table, int64_t count, size_t stride, const BucketGrid& grid,
                             const float* suppression, BucketBuffers& buffers) {
  const int64_t cells = grid.Cells();
  AllocateArray(buffers.cellStart, cells + 1);
  int32_t* const cellStart = buffers.cellStart.data();
  for (int64_t p = 0; p < count; ++p) {
    const float* s = &table[static_cast<size_t>(p) * stride];
    ++cellStart[grid.Stack(s[0], s[1], s[2]) + 1];
  }
  for (int64_t c = 0; c < cells; ++c) cellStart[c + 1] += cellStart[c];

  bool weighted = false;
  for (int64_t p = 0; p < count && !weighted; ++p) weighted = 1.0f - suppression[p] != 1.0f;
  const int64_t planeLength = count + (kScanLanes - 1);
  AllocateWorkArray(buffers.order, count);
  AllocateWorkArray(buffers.planes, planeLength * static_cast<int64_t>(stride));
  AllocateWorkArray(buffers.weights, weighted ? count : 0);
  int32_t* const order = buffers.order.data();
  float* const planes = buffers.planes.data();
  float* const weights = buffers.weights.data();
  const size_t step = static_cast<size_t>(planeLength);
  std::vector<int32_t> next(buffers.cellStart.begin(), buffers.cellStart.end() - 1);
  for (int64_t p = count - 1; p >= 0; --p) {
    const float* s = &table[static_cast<size_t>(p) * stride];
    const size_t slot = static_cast<size_t>(next[static_cast<size_t>(grid.Stack(s[0], s[1], s[2]))]++);
    order[slot] = static_cast<int32_t>(p);
    for (size_t j = 0; j < stride; ++j) planes[j * step + slot] = s[j];
    if (weighted) weights[slot] = 1.0f - suppression[p];
  }
  for (size_t j = 0; j < stride; ++j) {
    for (size_t slot = static_cast<size_t>(count); slot < step; ++slot) planes[j * step + slot] = 0.0f;
  }

  BucketLayout layout;
  layout.grid = grid;
  layout.cellStart = cellStart;
  layout.order = order;
  for (size_t j = 0; j < stride; ++j) layout.planeList.push_back(planes + j * step);
  for (size_t j = 0; j < 5; ++j) layout.planes[j] = j < stride ? planes + j * step : nullptr;
  layout.weights = weighted ? weights : nullptr;
  return layout;
}

// Adds the terms of the passing slots to the sums, in list order: coordinate
// j times the slot's weight into acc[j] (kFixed of them, or fixed when
// kFixed is 0) and the weight into total. With kJoins, a slot flagged to
// join adds its point to joined unless the point is marked already.
template <size_t kFixed, bool kWeighted, bool kJoins>
void SumPassing(const uint32_t* list, const uint32_t* end, const float* const* planes, size_t fixed,
                const float* weights, const int32_t* order, uint8_t* mark, int32_t* joined,
                int32_t* joinedCount, double* acc, double* total) {
  const size_t dims = kFixed > 0 ? kFixed : fixed;
  // Locals, so that they stay in registers: a store through mark may alias
  // anything the pointers point to.
  double sums[kFixed > 0 ? kFixed : 1];
  const float* fixedPlanes[kFixed > 0 ? kFixed : 1];
  double* const into = kFixed > 0 ? sums : acc;
  const float* const* const from = kFixed > 0 ? fixedPlanes : planes;
  for (size_t j = 0; j < kFixed; ++j) fixedPlanes[j] = planes[j];
  for (size_t j = 0; j < dims; ++j) into[j] = acc[j];
  double weightSum = *total;
  int32_t taken = *joinedCount;
  for (const uint32_t* at = list; at != end; ++at) {
    const uint32_t entry = *at;
    const size_t slot = entry & ~kJoinFlag;
    if (kWeighted) {
      const double t = weights[slot];
#pragma GCC unroll 8
      for (size_t j = 0; j < dims; ++j) into[j] += static_cast<double>(from[j][slot]) * t;
      weightSum += t;
    } else {
      // A weight of 1: v * 1 is v exactly.
#pragma GCC unroll 8
      for (size_t j = 0; j < dims; ++j) into[j] += static_cast<double>(from[j][slot]);
    }
  }
  // A sum of ones is exact: the count.
  if (!kWeighted) weightSum += static_cast<double>(end - list);
  if (kJoins) {
    // Apart from the sums, which do not depend on the marks, and in the same
    // order. Without a branch: joined has a spare entry past the members,
    // kept only when the point joins.
    for (const uint32_t* at = list; at != end; ++at) {
      const uint32_t entry = *at;
      const int32_t q = order[entry & ~kJoinFlag];
      const uint8_t was = mark[q];
      const int32_t take = static_cast<int32_t>(entry >> 31) & static_cast<int32_t>(was == 0);
      joined[taken] = q;
      taken += take;
      mark[q] = take != 0 ? uint8_t{2} : was;
    }
  }
  for (size_t j = 0; j < dims; ++j) acc[j] = into[j];
  *total = weightSum;
  *joinedCount = taken;
}

// One mean shift step of the bucket filters at a point, over the 27 cells
// around it. kDims is the range dimension (0: read at run time), kLevel 2
// collects the points that join the path.
template <int kLevel, int kDims>
class BucketGather {
 public:
  BucketGather(const BucketLayout& layout, size_t n, double bright, double joinBelow, double sigmaS,
               double sigmaR, SimdLevel level, BucketBuffers& buffers)
      : layout_(layout),
        n_(kDims > 0 ? static_cast<size_t>(kDims) : n),
        bright_(bright),
        joinBelow_(joinBelow),
        sigmaS_(sigmaS),
        sigmaR_(sigmaR),
        scan_(SelectCandidateScan(level, n)),
        passing_(buffers.passing) {
    // dx slowest, dz fastest: this order fixes the order of every sum. The
    // layers of one column and row are stored side by side, so the three
    // cells of one (dx, dy) follow each other in memory in that order.
    const BucketGrid& grid = layout.grid;
    int k = 0;
    for (int dx = -1; dx <= 1; ++dx) {
      for (int dy = -1; dy <= 1; ++dy) offsets_[k++] = grid.nz * (dx + grid.nx * dy);
    }
  }

  // Writes the shift from point to the weighted mean of the points in reach
  // and returns its squared length in pixels and range units. Points that
  // join are appended to members (grown as needed) after memberCount.
  double Step(const double* point, double* shift, uint8_t* marks, WorkArray<int32_t>& members,
              int32_t* memberCount) {
    const size_t stride = n_ + 2;
    const bool bright = point[2] > bright_;
    int32_t bounds[18];
    const int runCount = RunsInReach(point, bright, bounds);
    size_t candidates = 0;
    for (int r = 0; r < runCount; ++r) candidates += static_cast<size_t>(bounds[2 * r + 1] - bounds[2 * r]);
    uint32_t* const list = GrowTo(passing_, candidates + kScanLanes);

    CandidateScan scan;
    scan.planes = layout_.planeList.data();
    scan.here = point;
    scan.dims = n_;
    scan.lift = bright ? 4.0 : 1.0;
    scan.joinBelow = joinBelow_;
    scan.bounds = bounds;
    scan.runCount = runCount;
    const uint32_t* const end = scan_(scan, list);

    constexpr size_t kFixed = kDims > 0 ? static_cast<size_t>(kDims) + 2 : 0;
    for (size_t j = 0; j < stride; ++j) shift[j] = 0;
    double total = 0;
    int32_t* joined = nullptr;
    if (kLevel == 2) {
      joined = GrowTo(members, static_cast<size_t>(*memberCount) + static_cast<size_t>(end - list) + 1);
    }
    const float* const* planes = kFixed > 0 ? layout_.planes : layout_.planeList.data();
    if (layout_.weights != nullptr) {
      SumPassing<kFixed, true, kLevel == 2>(list, end, planes, stride, layout_.weights, layout_.order,
                                            marks, joined, memberCount, shift, &total);
    } else {
      SumPassing<kFixed, false, kLevel == 2>(list, end, planes, stride, nullptr, layout_.order, marks,
                                             joined, memberCount, shift, &total);
    }

    if (total > 0) {
      for (size_t j = 0; j < stride; ++j) shift[j] = shift[j] / total - point[j];
    } else {
      for (size_t j = 0; j < stride; ++j) shift[j] = 0;
    }
    double range = 0;
    if (n_ == 3) {
      range = shift[2] * shift[2] + shift[3] * shift[3] + shift[4] * shift[4];
    } else if (n_ == 1) {
      range = shift[2] * shift[2];
    } else {
      for (size_t i = 0; i < n_; ++i) range += shift[2 + i] * shift[2 + i];
    }
    return sigmaS_ * (sigmaS_ * (shift[0] * shift[0] + shift[1] * shift[1])) + sigmaR_ * (sigmaR_ * range);
  }

 private:
  // The three layers of each column and row of cells within reach, one run
  // of slots each, in visiting order. Pruning that never drops a point the
  // distance test would accept, so the accepted points and the order of the
  // sums stay as they are: a neighbouring column or row lies beyond the
  // nearest cell edge, and one wholly farther than 1 in space is passed over.
  // For a bright point, whose L difference counts four times, a neighbouring
  // layer whose nearest edge lies 1/2 or more away holds no point that
  // passes; the margin covers the rounding of the layer edges (a table value
  // and minL subtracted in single precision).
  int RunsInReach(const double* point, bool bright, int32_t* bounds) const {
    const double p0 = point[0];
    const double p1 = point[1];
    const double ix = static_cast<double>(static_cast<int64_t>(p0));
    const double iy = static_cast<double>(static_cast<int64_t>(p1));
    const double gapX[3] = {ix - p0, 0.0, (ix + 1) - p0};
    const double gapY[3] = {iy - p1, 0.0, (iy + 1) - p1};
    const int64_t cell = layout_.grid.Stack(p0, p1, point[2]);
    const double layer = point[2] - static_cast<double>(layout_.grid.minL);
    const double below = layer - static_cast<double>(static_cast<int64_t>(layer));
    constexpr double kReach = 0.5 + 1e-3;
    const int64_t first = bright && below >= kReach ? 0 : -1;
    const int64_t last = bright && 1.0 - below >= kReach ? 1 : 2;
    int runCount = 0;
    for (int c = 0; c < 9; ++c) {
      const int dxi = c / 3;
      const int dyi = c % 3;
      if (!(gapX[dxi] * gapX[dxi] + gapY[dyi] * gapY[dyi] < 1)) continue;
      const int64_t at = cell + offsets_[c];
      bounds[2 * runCount] = layout_.cellStart[at + first];
      bounds[2 * runCount + 1] = layout_.cellStart[at + last];
      ++runCount;
    }
    return runCount;
  }

  const BucketLayout& layout_;
  const size_t n_;
  const double bright_;
  const double joinBelow_;
  const double sigmaS_;
  const double sigmaR_;
  const CandidateScanFunction scan_;
  WorkArray<uint32_t>& passing_;
  int64_t offsets_[9];
};

}  // namespace

template <int kLevel, int kDims>
void msImageProcessor::FilterBuckets(float sigmaS, float sigmaR) {
  const size_t n = kDims > 0 ? static_cast<size_t>(kDims) : static_cast<size_t>(rangeDims);
  const size_t stride = n + 2;
  const int64_t count = latticeSize;
  const int64_t width = latticeWidth;
  BucketBuffers ownBuffers;
  BucketBuffers& buffers = bucketBuffers != nullptr ? *bucketBuffers : ownBuffers;

  AllocateWorkArray(buffers.table, count * static_cast<int64_t>(stride));
  const float* const table = buffers.table.data();
  NormalisePoints(rangeData.data(), width, latticeHeight, n, sigmaS, sigmaR, buffers.table.data());
  float minL = table[2];
  float maxL = table[2];
  for (int64_t p = 0; p < count; ++p) {
    const float v = table[static_cast<size_t>(p) * stride + 2];
    if (v < minL) minL = v;
    if (v > maxL) maxL = v;
  }
  const BucketGrid grid = BucketGrid::Make(latticeWidth, latticeHeight, sigmaS, minL, maxL);
  const BucketLayout layout = SortIntoBuckets(table, count, stride, grid, pointSuppression.data(), buffers);

  const double sS = sigmaS;
  const double sR = sigmaR;
  const double jumpLimit = kLevel == 2 ? static_cast<double>(basinThreshold) : kLevel1Jump;
  BucketGather<kLevel, kDims> gather(layout, n, 80.0 / sigmaR, basinThreshold, sS, sR, simdLevel,
                                     buffers);

  std::vector<double> pointStore(stride);
  std::vector<double> shiftStore(stride);
  double* const point = pointStore.data();
  double* const shift = shiftStore.data();
  uint8_t* const marks = basinMarks.data();
  float* const modes = pointModes.data();
  // 0: open, 2: on the current path, 1: settled (its mode is known).
  std::fill(basinMarks.begin(), basinMarks.end(), uint8_t{0});
  int32_t memberCount = 0;

  for (int64_t p = 0; p < count; ++p) {
    if (marks[p] == 1) continue;
    memberCount = 0;
    const float* start = &table[static_cast<size_t>(p) * stride];
    for (size_t j = 0; j < stride; ++j) point[j] = start[j];
    double m = gather.Step(point, shift, marks, basinMembers, &memberCount);
    int steps = 1;
    bool jumped = false;
    if (m >= kConverged) {
      do {
        for (size_t j = 0; j < stride; ++j) point[j] += shift[j];
        // The lattice point nearest to the path: a known mode close in range
        // ends the path there; an open one is collected.
        const int64_t q = static_cast<int64_t>(sS * point[1] + 0.5) * width +
                          static_cast<int64_t>(sS * point[0] + 0.5);
        if (q != p && marks[q] != 2) {
          const float* s = &table[static_cast<size_t>(q) * stride];
          double d = 0;
          for (size_t i = 0; i < n; ++i) {
            const double f = s[2 + i] - point[2 + i];
            d += f * f;
          }
          if (d < jumpLimit) {
            if (marks[q] == 1) {
              const float* mode = &modes[static_cast<size_t>(q) * n];
              for (size_t i = 0; i < n; ++i) point[2 + i] = mode[i] / sigmaR;
              marks[p] = 1;
              jumped = true;
              break;
            }
            int32_t* const grown = GrowTo(basinMembers, static_cast<size_t>(memberCount) + 1);
            grown[memberCount++] = static_cast<int32_t>(q);
            marks[q] = 2;
          }
        }
        m = gather.Step(point, shift, marks, basinMembers, &memberCount);
        ++steps;
      } while (m >= kConverged && steps < kMaxShifts);
    }
    if (!jumped) {
      for (size_t j = 0; j < stride; ++j) point[j] += shift[j];
      marks[p] = 1;
    }
    for (size_t i = 0; i < n; ++i) point[2 + i] *= sR;
    // The path's mode for its members and its start.
    const int32_t* const members = basinMembers.data();
    for (int32_t b = 0; b < memberCount; ++b) {
      const size_t q = static_cast<size_t>(members[b]);
      marks[q] = 1;
      for (size_t i = 0; i < n; ++i) modes[q * n + i] = static_cast<float>(point[2 + i]);
    }
    for (size_t i = 0; i < n; ++i) {
      modes[static_cast<size_t>(p) * n + i] = static_cast<float>(point[2 + i]);
    }
    basinMemberCount = memberCount;
  }
}

void msImageProcessor::FilterBasins(float sigmaS, float sigmaR) {
  if (!StartFilter(sigmaS, sigmaR)) return;
  if (rangeDims == 3) {
    FilterBuckets<1, 3>(sigmaS, sigmaR);
  } else if (rangeDims == 1) {
    FilterBuckets<1, 1>(sigmaS, sigmaR);
  } else {
    FilterBuckets<1, 0>(sigmaS, sigmaR);
  }
}

void msImageProcessor::FilterBasinsFast(float sigmaS, float sigmaR) {
  if (!StartFilter(sigmaS, sigmaR)) return;
  if (rangeDims == 3) {
    FilterBuckets<2, 3>(sigmaS, sigmaR);
  } else if (rangeDims == 1) {
    FilterBuckets<2, 1>(sigmaS, sigmaR);
  } else {
    FilterBuckets<2, 0>(sigmaS, sigmaR);
  }
}

}  // namespace findrect
