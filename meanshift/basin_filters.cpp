// SPDX-License-Identifier: Apache-2.0
// Speed-up levels 1 and 2: normalised bucket-grid search with early stops.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#endif

#include "meanshift/basin_grid.h"
#include "meanshift/ms_image_processor.h"

namespace findrect {

namespace {

constexpr double kConverged = 0.01;  // squared shift, pixels and range units
constexpr int kMaxShifts = 100;
constexpr double kLevel1Jump = 0.5;
// Spare entries after each coordinate plane: a gather reads four at a time.
constexpr int64_t kPad = 3;

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define FINDRECT_WIDE_GATHER 1

// One gather's view of the candidates and its running sums, for the wide
// scan below; kDims is the range dimension (1 or 3).
template <int kDims>
struct GatherRun {
  static constexpr int kFixed = kDims + 2;
  const double* planes;
  size_t planeStep;
  const double* weights;
  const int32_t* points;
  uint8_t* mark;
  int32_t* joined;
  double here[kFixed];
  double lift;  // 4 above bright, else 1
  double joinBelow;
  double acc[kFixed];
  double total;
  int32_t joinedCount;
};

// The scan of the gather with 256-bit lanes: both distance tests for four
// candidates at once, each lane the same IEEE operations as the scalar
// tests; the accepted candidates are then summed one at a time in visiting
// order, exactly as the narrow scan does.
template <int kLevel, int kDims>
__attribute__((target("avx"))) void ScanWide(GatherRun<kDims>& run, const int32_t* bounds,
                                             int runCount) {
  constexpr int kFixed = kDims + 2;
  const double* const planes = run.planes;
  const size_t planeStep = run.planeStep;
  const double* const weights = run.weights;
  const int32_t* const points = run.points;
  uint8_t* const mark = run.mark;
  int32_t* const joined = run.joined;
  // Locals: a store through mark could alias the run's fields.
  double acc[kFixed];
  for (int j = 0; j < kFixed; ++j) acc[j] = run.acc[j];
  double total = run.total;
  int32_t joinedCount = run.joinedCount;
  const __m256d one = _mm256_set1_pd(1.0);
  const __m256d vx = _mm256_set1_pd(run.here[0]);
  const __m256d vy = _mm256_set1_pd(run.here[1]);
  const __m256d vl = _mm256_set1_pd(run.here[2]);
  const __m256d vu = _mm256_set1_pd(run.here[kDims > 1 ? 3 : 0]);
  const __m256d vv = _mm256_set1_pd(run.here[kDims > 1 ? 4 : 0]);
  // 1 * e is e exactly, so the plain lanes compute e * e.
  const __m256d lift = _mm256_set1_pd(run.lift);
  const __m256d vj = _mm256_set1_pd(run.joinBelow);
  for (int r = 0; r < runCount; ++r) {
    const int32_t end = bounds[2 * r + 1];
    for (int32_t idx = bounds[2 * r]; idx < end; idx += 4) {
      const size_t i = static_cast<size_t>(idx);
      const __m256d sx = _mm256_sub_pd(_mm256_loadu_pd(planes + i), vx);
      const __m256d sy = _mm256_sub_pd(_mm256_loadu_pd(planes + planeStep + i), vy);
      const __m256d ds = _mm256_add_pd(_mm256_mul_pd(sx, sx), _mm256_mul_pd(sy, sy));
      const __m256d e = _mm256_sub_pd(_mm256_loadu_pd(planes + 2 * planeStep + i), vl);
      __m256d dr = _mm256_mul_pd(_mm256_mul_pd(lift, e), e);
      if constexpr (kDims > 1) {
        // The scalar sum starts at 0; 0 + f * f is f * f exactly.
        const __m256d fu = _mm256_sub_pd(_mm256_loadu_pd(planes + 3 * planeStep + i), vu);
        const __m256d fv = _mm256_sub_pd(_mm256_loadu_pd(planes + 4 * planeStep + i), vv);
        dr = _mm256_add_pd(dr, _mm256_add_pd(_mm256_mul_pd(fu, fu), _mm256_mul_pd(fv, fv)));
      }
      const __m256d pass =
          _mm256_and_pd(_mm256_cmp_pd(ds, one, _CMP_LT_OQ), _mm256_cmp_pd(dr, one, _CMP_LT_OQ));
      int passBits = _mm256_movemask_pd(pass);
      const int joinBits = kLevel == 2 ? _mm256_movemask_pd(_mm256_cmp_pd(dr, vj, _CMP_LT_OQ)) : 0;
      if (end - idx < 4) passBits &= (1 << (end - idx)) - 1;
      while (passBits != 0) {
        const int lane = __builtin_ctz(static_cast<unsigned>(passBits));
        passBits &= passBits - 1;
        const size_t k = i + static_cast<size_t>(lane);
        const double t = weights[k];
#pragma GCC unroll 8
        for (int j = 0; j < kFixed; ++j) acc[j] += planes[static_cast<size_t>(j) * planeStep + k] * t;
        total += t;
        if (kLevel == 2) {
          // Without a branch: the slot past the members is always there
          // (basinMembers has one spare entry) and is only kept when q joins.
          const int32_t q = points[k];
          const uint8_t was = mark[q];
          const int take = ((joinBits >> lane) & 1) & static_cast<int>(was == 0);
          joined[joinedCount] = q;
          joinedCount += take;
          mark[q] = take != 0 ? uint8_t{2} : was;
        }
      }
    }
  }
  for (int j = 0; j < kFixed; ++j) run.acc[j] = acc[j];
  run.total = total;
  run.joinedCount = joinedCount;
}
#endif

}  // namespace

template <int kLevel, int kDims>
void msImageProcessor::FilterBuckets(float sigmaS, float sigmaR) {
  // kDims 0: any range dimension, read at run time.
  const size_t n = kDims > 0 ? static_cast<size_t>(kDims) : static_cast<size_t>(rangeDims);
  const size_t stride = n + 2;
  const int64_t count = latticeSize;
  const int64_t width = latticeWidth;

  std::vector<double> pointStore(stride);
  std::vector<double> shiftStore(stride);
  double* const point = pointStore.data();
  double* const shift = shiftStore.data();
  const std::unique_ptr<float[]> tableStore = NewArray<float>(count * static_cast<int64_t>(stride));
  float* const table = tableStore.get();
  {
    // Row by row: the column and row quotients are the same for every
    // point that shares them, so each is divided out once.
    std::vector<float> columnTerm(static_cast<size_t>(width));
    for (int64_t x = 0; x < width; ++x) {
      columnTerm[static_cast<size_t>(x)] = static_cast<float>(x) / sigmaS;
    }
    const int64_t height = latticeHeight;
    for (int64_t y = 0; y < height; ++y) {
      const float rowTerm = static_cast<float>(y) / sigmaS;
      for (int64_t x = 0; x < width; ++x) {
        const int64_t p = y * width + x;
        float* s = &table[static_cast<size_t>(p) * stride];
        s[0] = columnTerm[static_cast<size_t>(x)];
        s[1] = rowTerm;
        const float* values = &rangeData[static_cast<size_t>(p) * n];
        for (size_t i = 0; i < n; ++i) s[2 + i] = values[i] / sigmaR;
      }
    }
  }
  float minL = table[2];
  float maxL = table[2];
  for (int64_t p = 0; p < count; ++p) {
    const float v = table[static_cast<size_t>(p) * stride + 2];
    if (v < minL) minL = v;
    if (v > maxL) maxL = v;
  }

  const BucketGrid grid = BucketGrid::Make(latticeWidth, latticeHeight, sigmaS, minL, maxL);
  const int64_t nx = grid.nx;
  const int64_t cells = grid.Cells();

  // The points of a cell lie together, from the highest index down (the
  // order of insertion at the head of a chain), each with its table row and
  // weight, so that a gather reads memory in order.
  std::vector<int32_t> startStore;
  AllocateArray(startStore, cells + 1);
  int32_t* const cellStart = startStore.data();
  const std::unique_ptr<int64_t[]> cellOf = NewArray<int64_t>(count);
  for (int64_t p = 0; p < count; ++p) {
    const float* s = &table[static_cast<size_t>(p) * stride];
    const int64_t cell = grid.Stack(s[0], s[1], s[2]);
    cellOf[p] = cell;
    ++cellStart[cell + 1];
  }
  for (int64_t c = 0; c < cells; ++c) cellStart[c + 1] += cellStart[c];
  const std::unique_ptr<int32_t[]> orderStore = NewArray<int32_t>(count);
  // One plane per coordinate (column, row, range values), widened once here
  // rather than at every visit; kPad spare entries let the last batch of a
  // gather read past the end.
  const int64_t planeLength = count + kPad;
  const std::unique_ptr<double[]> planeStore = NewArray<double>(planeLength * static_cast<int64_t>(stride));
  const std::unique_ptr<double[]> weightStore = NewArray<double>(count);
  int32_t* const order = orderStore.get();
  double* const planes = planeStore.get();
  double* const weight = weightStore.get();
  {
    std::vector<int32_t> next(startStore.begin(), startStore.end() - 1);
    for (int64_t p = count - 1; p >= 0; --p) {
      const size_t slot = static_cast<size_t>(next[cellOf[p]]++);
      order[slot] = static_cast<int32_t>(p);
      const float* s = &table[static_cast<size_t>(p) * stride];
      for (size_t j = 0; j < stride; ++j) planes[j * static_cast<size_t>(planeLength) + slot] = s[j];
      weight[slot] = 1.0f - pointSuppression[p];
    }
    for (size_t j = 0; j < stride; ++j) {
      for (int64_t slot = count; slot < planeLength; ++slot) {
        planes[j * static_cast<size_t>(planeLength) + static_cast<size_t>(slot)] = 0;
      }
    }
  }

  // dx slowest, dz fastest: this order fixes the order of every sum. The
  // layers of one column and row are stored side by side, so the three
  // cells of one (dx, dy) follow each other in memory in that order.
  int64_t offsets[9];
  int k = 0;
  for (int dx = -1; dx <= 1; ++dx) {
    for (int dy = -1; dy <= 1; ++dy) offsets[k++] = grid.nz * (dx + nx * dy);
  }
  const double bright = 80.0 / sigmaR;
  const double sS = sigmaS;
  const double sR = sigmaR;
  const double joinLimit = basinThreshold;
  const double jumpLimit = kLevel == 2 ? static_cast<double>(basinThreshold) : kLevel1Jump;

  uint8_t* const marks = basinMarks.data();
  int32_t* const members = basinMembers.data();
  float* const modes = pointModes.data();
  for (int64_t p = 0; p < count; ++p) marks[p] = 0;
  int32_t memberCount = 0;

  // Mean shift at point over the 27 cells around it; returns the squared
  // length of the shift in pixels and range units.
  // With the range dimension known at compile time the sums and the point
  // live in local arrays (registers); each sum still adds in visiting order.
  constexpr size_t kFixed = kDims > 0 ? static_cast<size_t>(kDims) + 2 : 1;
  const size_t planeStep = static_cast<size_t>(planeLength);
#if defined(FINDRECT_WIDE_GATHER)
  const bool wide = wideGather && WideGatherSupported();
#endif
  auto gather = [&]() -> double {
    // Local copies: through the closure every store to marks could alias them.
    const double* const colX = planes;
    const double* const colY = planes + planeStep;
    const double* const colL = planes + 2 * planeStep;
    const double* const weights = weight;
    const int32_t* const points = order;
    const int32_t* const starts = cellStart;
    uint8_t* const mark = marks;
    int32_t* const joined = members;
    int32_t joinedCount = memberCount;
    const double joinBelow = joinLimit;
    const double brightAbove = bright;
    double acc[kFixed];
    double here[kFixed];
#pragma GCC unroll 8
    for (size_t j = 0; j < kFixed; ++j) {
      acc[j] = 0;
      here[j] = kDims > 0 ? point[j] : 0;
    }
    for (size_t j = 0; j < stride; ++j) shift[j] = 0;
    double total = 0;
    const int64_t cell = grid.Stack(point[0], point[1], point[2]);
    const bool isBright = point[2] > brightAbove;
    const double p0 = point[0];
    const double p1 = point[1];
    const double p2 = point[2];
    // Pruning that never drops a point the distance test would accept, so
    // the accepted points and the order of the sums stay as they are. A
    // neighbouring column or row of cells lies beyond the nearest cell edge;
    // a cell wholly farther than 1 in space is passed over.
    const double ix = static_cast<double>(static_cast<int64_t>(p0));
    const double iy = static_cast<double>(static_cast<int64_t>(p1));
    const double gapX[3] = {ix - p0, 0.0, (ix + 1) - p0};
    const double gapY[3] = {iy - p1, 0.0, (iy + 1) - p1};
    // A candidate passes when both tests hold; accepting it adds its terms
    // to the sums, in visiting order.
    auto accept = [&](int32_t idx, bool joins) __attribute__((always_inline)) {
      const double t = weights[idx];
      if (kDims > 0) {
#pragma GCC unroll 8
        for (size_t j = 0; j < kFixed; ++j) acc[j] += planes[j * planeStep + static_cast<size_t>(idx)] * t;
      } else {
        for (size_t j = 0; j < stride; ++j) shift[j] += planes[j * planeStep + static_cast<size_t>(idx)] * t;
      }
      total += t;
      if (kLevel == 2 && joins) {
        const int32_t q = points[idx];
        if (mark[q] == 0) {
          joined[joinedCount++] = q;
          mark[q] = 2;
        }
      }
    };
#if defined(__SSE2__)
    const __m128d one = _mm_set1_pd(1.0);
    const __m128d vx = _mm_set1_pd(p0);
    const __m128d vy = _mm_set1_pd(p1);
    const __m128d vl = _mm_set1_pd(p2);
    const __m128d vu = _mm_set1_pd(here[kDims > 1 ? 3 : 0]);
    const __m128d vv = _mm_set1_pd(here[kDims > 1 ? 4 : 0]);
    // 1 * e is e exactly, so the plain lanes compute e * e.
    const __m128d lift = _mm_set1_pd(isBright ? 4.0 : 1.0);
    const __m128d vj = _mm_set1_pd(joinBelow);
#endif
#if defined(FINDRECT_WIDE_GATHER)
    // The wide scan keeps the sums in run until the end of the gather.
    GatherRun<(kDims > 0 ? kDims : 1)> run;
    if constexpr (kDims > 0) {
      if (wide) {
        run.planes = planes;
        run.planeStep = planeStep;
        run.weights = weights;
        run.points = points;
        run.mark = mark;
        run.joined = joined;
        for (size_t j = 0; j < kFixed; ++j) {
          run.here[j] = here[j];
          run.acc[j] = 0;
        }
        run.lift = isBright ? 4.0 : 1.0;
        run.joinBelow = joinBelow;
        run.total = 0;
        run.joinedCount = joinedCount;
      }
    }
#endif
    // Tests the candidates first .. end - 1 in order and accepts those in reach.
    auto scan = [&](int32_t first, int32_t end) __attribute__((always_inline)) {
#if defined(__SSE2__)
      if constexpr (kDims > 0) {
        // Both distance tests for four candidates at once, lane by lane the
        // same operations as the scalar tests below; the accepted ones are
        // then taken one at a time in visiting order.
        for (int32_t idx = first; idx < end; idx += 4) {
          int passBits = 0;
          int joinBits = 0;
          for (int half = 0; half < 2; ++half) {
            const size_t i = static_cast<size_t>(idx) + 2 * static_cast<size_t>(half);
            const __m128d sx = _mm_sub_pd(_mm_loadu_pd(colX + i), vx);
            const __m128d sy = _mm_sub_pd(_mm_loadu_pd(colY + i), vy);
            const __m128d ds = _mm_add_pd(_mm_mul_pd(sx, sx), _mm_mul_pd(sy, sy));
            const __m128d e = _mm_sub_pd(_mm_loadu_pd(colL + i), vl);
            __m128d dr = _mm_mul_pd(_mm_mul_pd(lift, e), e);
            if constexpr (kDims > 1) {
              // The scalar sum starts at 0; 0 + f * f is f * f exactly.
              const __m128d fu = _mm_sub_pd(_mm_loadu_pd(planes + 3 * planeStep + i), vu);
              const __m128d fv = _mm_sub_pd(_mm_loadu_pd(planes + 4 * planeStep + i), vv);
              dr = _mm_add_pd(dr, _mm_add_pd(_mm_mul_pd(fu, fu), _mm_mul_pd(fv, fv)));
            }
            const __m128d pass = _mm_and_pd(_mm_cmplt_pd(ds, one), _mm_cmplt_pd(dr, one));
            passBits |= _mm_movemask_pd(pass) << (2 * half);
            if (kLevel == 2) joinBits |= _mm_movemask_pd(_mm_cmplt_pd(dr, vj)) << (2 * half);
          }
          if (end - idx < 4) passBits &= (1 << (end - idx)) - 1;
          while (passBits != 0) {
            const int lane = __builtin_ctz(static_cast<unsigned>(passBits));
            passBits &= passBits - 1;
            accept(idx + lane, ((joinBits >> lane) & 1) != 0);
          }
        }
        return;
      }
#endif
      for (int32_t idx = first; idx < end; ++idx) {
        const double sx = colX[idx] - p0;
        const double sy = colY[idx] - p1;
        const double ds = sx * sx + sy * sy;
        if (!(ds < 1)) continue;
        const double e = colL[idx] - p2;
        double dr = isBright ? 4 * e * e : e * e;
        if (n > 1) {
          double rest = 0;
          for (size_t i = 1; i < n; ++i) {
            const double f = planes[(2 + i) * planeStep + static_cast<size_t>(idx)] -
                             (kDims > 0 ? here[2 + i] : point[2 + i]);
            rest += f * f;
          }
          dr += rest;
        }
        if (!(dr < 1)) continue;
        accept(idx, dr < joinBelow);
      }
    };
    // The three layers of each column and row within reach, one run each,
    // in visiting order.
    int32_t bounds[18];
    int runCount = 0;
    for (int c = 0; c < 9; ++c) {
      const int dxi = c / 3;
      const int dyi = c % 3;
      if (!(gapX[dxi] * gapX[dxi] + gapY[dyi] * gapY[dyi] < 1)) continue;
      const int64_t at = cell + offsets[c];
      bounds[2 * runCount] = starts[at - 1];
      bounds[2 * runCount + 1] = starts[at + 2];
      ++runCount;
    }
#if defined(FINDRECT_WIDE_GATHER)
    if constexpr (kDims > 0) {
      if (wide) {
        ScanWide<kLevel, kDims>(run, bounds, runCount);
        runCount = 0;
      }
    }
#endif
    for (int r = 0; r < runCount; ++r) scan(bounds[2 * r], bounds[2 * r + 1]);
#if defined(FINDRECT_WIDE_GATHER)
    if constexpr (kDims > 0) {
      if (wide) {
        for (size_t j = 0; j < kFixed; ++j) acc[j] = run.acc[j];
        total = run.total;
        joinedCount = run.joinedCount;
      }
    }
#endif
    memberCount = joinedCount;
    if (kDims > 0) {
#pragma GCC unroll 8
      for (size_t j = 0; j < kFixed; ++j) shift[j] = acc[j];
    }
    if (total > 0) {
      for (size_t j = 0; j < stride; ++j) shift[j] = shift[j] / total - point[j];
    } else {
      for (size_t j = 0; j < stride; ++j) shift[j] = 0;
    }
    double range = 0;
    if (n == 3) {
      range = shift[2] * shift[2] + shift[3] * shift[3] + shift[4] * shift[4];
    } else if (n == 1) {
      range = shift[2] * shift[2];
    } else {
      for (size_t i = 0; i < n; ++i) range += shift[2 + i] * shift[2 + i];
    }
    return sS * (sS * (shift[0] * shift[0] + shift[1] * shift[1])) + sR * (sR * range);
  };

  for (int64_t p = 0; p < count; ++p) {
    if (marks[p] == 1) continue;
    memberCount = 0;
    const float* start = &table[static_cast<size_t>(p) * stride];
    for (size_t j = 0; j < stride; ++j) point[j] = start[j];
    double m = gather();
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
            members[memberCount++] = static_cast<int32_t>(q);
            marks[q] = 2;
          }
        }
        m = gather();
        ++steps;
      } while (m >= kConverged && steps < kMaxShifts);
    }
    if (!jumped) {
      for (size_t j = 0; j < stride; ++j) point[j] += shift[j];
      marks[p] = 1;
    }
    for (size_t i = 0; i < n; ++i) point[2 + i] *= sR;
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

bool msImageProcessor::WideGatherSupported() {
#if defined(FINDRECT_WIDE_GATHER)
  return __builtin_cpu_supports("avx");
#else
  return false;
#endif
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
