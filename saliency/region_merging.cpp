// SPDX-License-Identifier: Apache-2.0
#include "saliency/region_merging.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace findrect {

void BuildLabelIntegral(const int32_t* labels, int32_t width, int32_t height, int64_t* integral,
                        int32_t pad) {
  if (labels == nullptr || integral == nullptr || width <= 0 || height <= 0 || pad < 0) return;
  const std::ptrdiff_t extWidth = static_cast<std::ptrdiff_t>(width) + 2 * pad;
  const std::ptrdiff_t extHeight = static_cast<std::ptrdiff_t>(height) + 2 * pad;
  std::vector<int32_t> extended(static_cast<std::size_t>(extWidth * extHeight));
  for (int32_t y = 0; y < height; ++y) {
    const int32_t* source = labels + static_cast<std::ptrdiff_t>(y) * width;
    int32_t* row = extended.data() + (y + pad) * extWidth;
    std::fill(row, row + pad, source[0]);
    std::copy(source, source + width, row + pad);
    std::fill(row + pad + width, row + extWidth, source[width - 1]);
  }
  const int32_t* first = extended.data() + pad * extWidth;
  const int32_t* last = extended.data() + (pad + height - 1) * extWidth;
  for (int32_t r = 0; r < pad; ++r) {
    std::copy(first, first + extWidth, extended.data() + r * extWidth);
    std::copy(last, last + extWidth, extended.data() + (pad + height + r) * extWidth);
  }

  const std::ptrdiff_t stride = extWidth + 1;
  std::fill(integral, integral + stride, int64_t{0});
  for (std::ptrdiff_t r = 0; r < extHeight; ++r) {
    const int32_t* row = extended.data() + r * extWidth;
    int64_t* out = integral + (r + 1) * stride;
    out[0] = 0;
    int64_t sum = 0;
    for (std::ptrdiff_t k = 0; k < extWidth; ++k) {
      sum += row[k];
      out[k + 1] = sum;
    }
  }
  for (std::ptrdiff_t r = 2; r <= extHeight; ++r) {
    const int64_t* above = integral + (r - 1) * stride;
    int64_t* out = integral + r * stride;
    for (std::ptrdiff_t k = 1; k < stride; ++k) out[k] += above[k];
  }
}

void FindCoreRegions(const int32_t* labels, const int64_t* integral, int32_t width, int32_t height,
                     int32_t* regionStatus, uint8_t* hasCore, int32_t regionCount,
                     int32_t windowSide) {
  (void)regionCount;
  if (labels == nullptr || integral == nullptr || regionStatus == nullptr || hasCore == nullptr ||
      width <= 0 || height <= 0 || windowSide < 1) {
    return;
  }
  const std::ptrdiff_t stride = static_cast<std::ptrdiff_t>(LabelIntegralStride(width, windowSide / 2));
  const int64_t area = static_cast<int64_t>(windowSide) * windowSide;
  std::ptrdiff_t i = 0;
  for (int32_t y = 0; y < height; ++y) {
    const int64_t* top = integral + static_cast<std::ptrdiff_t>(y) * stride;
    const int64_t* bottom = top + windowSide * stride;
    for (int32_t x = 0; x < width; ++x, ++i) {
      const int32_t v = labels[i];
      const int64_t sum = bottom[x + windowSide] - top[x + windowSide] - bottom[x] + top[x];
      if (sum == area * v) {
        regionStatus[v - 1] = v - 1;
        hasCore[v - 1] = 1;
      } else if (hasCore[v - 1] == 0) {
        regionStatus[v - 1] = -1;
      }
    }
  }
}

int32_t MergeUnfitRegions(RegionStats* records, NeighbourMatrix& matrix, int32_t* regionStatus,
                          int32_t regionCount) {
  if (records == nullptr || regionStatus == nullptr || regionCount <= 0) return 0;
  int32_t absorbed = 0;
  for (int32_t i = 0; i < regionCount; ++i) {
    if (regionStatus[i] != -1 || records[i].pixelCount == 0) continue;
    const RegionStats& self = records[i];
    const double lumaI = self.sumLuma / self.pixelCount;
    const double blueI = self.sumChromaBlue / self.pixelCount;
    const double redI = self.sumChromaRed / self.pixelCount;
    int32_t best = -1;
    double bestDistance = 1e20;
    for (const int32_t j : matrix.Neighbours(i)) {  // increasing index: ties keep the lower
      const RegionStats& other = records[j];
      if (j == i || other.pixelCount == 0) continue;
      const double dLuma = other.sumLuma / other.pixelCount - lumaI;
      const double dBlue = other.sumChromaBlue / other.pixelCount - blueI;
      const double dRed = other.sumChromaRed / other.pixelCount - redI;
      const double distance = dLuma * dLuma + dBlue * dBlue + dRed * dRed;
      if (distance < bestDistance) {
        bestDistance = distance;
        best = j;
      }
    }
    if (best < 0) {
      regionStatus[i] = i;
      continue;
    }
    TransferNeighbours(matrix, regionCount, i, best);
    regionStatus[i] = best;
    regionStatus[best] = best;
    AbsorbRegionStats(records, i, best);
    ++absorbed;
  }
  return absorbed;
}

namespace {

void ResolveRegionMapping(int32_t* regionStatus, int32_t regionCount) {
  for (int32_t i = 0; i < regionCount; ++i) {
    // Chains end at a region that absorbed (its entry is itself); the step
    // bound and the range test only keep a broken mapping from looping or
    // indexing outside the array.
    int32_t root = i;
    for (int32_t steps = 0; steps < regionCount; ++steps) {
      const int32_t next = regionStatus[root];
      if (next == root || next < 0 || next >= regionCount) break;
      root = next;
    }
    if (regionStatus[root] != root) root = i;
    regionStatus[i] = root;
  }
}

}  // namespace

void ApplyRegionMapping(int32_t* labels, int32_t width, int32_t height, int32_t* regionStatus,
                        int32_t regionCount) {
  if (labels == nullptr || regionStatus == nullptr || regionCount <= 0) return;
  ResolveRegionMapping(regionStatus, regionCount);
  if (width <= 0 || height <= 0) return;
  const std::ptrdiff_t count = static_cast<std::ptrdiff_t>(width) * height;
  for (std::ptrdiff_t p = 0; p < count; ++p) {
    const int32_t r = labels[p] - 1;
    if (regionStatus[r] != r) labels[p] = regionStatus[r] + 1;
  }
}

namespace {

// Inclusive pixel rectangle; empty when x0 > x1.
struct Box {
  int32_t x0, y0, x1, y1;
  int64_t Area() const { return x0 > x1 ? 0 : int64_t{x1 - x0 + 1} * (y1 - y0 + 1); }
};

// column[c] += row[c] and column[c] += enter[c] - leave[c] for c < n, in the
// column sums' own integer type. Integer sums are exact in any grouping, and
// 32-bit ones only need to be exact modulo 2^32 (see WindowTest).
void AddRow(int64_t* column, const int32_t* row, int32_t n) {
  for (int32_t c = 0; c < n; ++c) column[c] += row[c];
}

void SlideRow(int64_t* column, const int32_t* enter, const int32_t* leave, int32_t n) {
  for (int32_t c = 0; c < n; ++c) column[c] += enter[c] - leave[c];
}

void AddRow(uint32_t* column, const int32_t* row, int32_t n) {
  int32_t c = 0;
#ifdef __SSE2__
  for (; c + 4 <= n; c += 4) {
    __m128i* at = reinterpret_cast<__m128i*>(column + c);
    const __m128i add = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + c));
    _mm_storeu_si128(at, _mm_add_epi32(_mm_loadu_si128(at), add));
  }
#endif
  for (; c < n; ++c) column[c] += static_cast<uint32_t>(row[c]);
}

void SlideRow(uint32_t* column, const int32_t* enter, const int32_t* leave, int32_t n) {
  int32_t c = 0;
#ifdef __SSE2__
  for (; c + 4 <= n; c += 4) {
    __m128i* at = reinterpret_cast<__m128i*>(column + c);
    const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(enter + c));
    const __m128i out = _mm_loadu_si128(reinterpret_cast<const __m128i*>(leave + c));
    _mm_storeu_si128(at, _mm_add_epi32(_mm_loadu_si128(at), _mm_sub_epi32(in, out)));
  }
#endif
  for (; c < n; ++c) column[c] += static_cast<uint32_t>(enter[c]) - static_cast<uint32_t>(leave[c]);
}

// The window test of FindCoreRegions kept pixel by pixel across the passes
// of one consolidation, so that a pass re-tests only the pixels whose
// window can have changed. A pixel's window sum reads the pixels at most pad
// rows and columns away (the repeated border is a copy of such pixels), so
// only pixels within pad of a relabelled one can change their outcome; every
// other pixel keeps the result it had. The sums are exact integers, so
// adding them in another order than the integral gives the same values.
class WindowTest {
 public:
  WindowTest(const int32_t* labels, int32_t width, int32_t height, int32_t regionCount,
             int32_t windowSide)
      : labels_(labels),
        width_(width),
        height_(height),
        side_(windowSide),
        pad_(windowSide / 2),
        pass_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0),
        passCount_(static_cast<std::size_t>(regionCount), 0),
        pixelCount_(static_cast<std::size_t>(regionCount), 0),
        box_(static_cast<std::size_t>(regionCount), Box{width, height, -1, -1}),
        // A window sum lies in 0 .. windowSide^2 x regionCount, as does
        // windowSide^2 x label: below 2^32 the sums held modulo 2^32 compare
        // exactly as the true ones do.
        narrow_(int64_t{windowSide} * windowSide * regionCount < (int64_t{1} << 32)),
        columnSum_(narrow_ ? 0 : static_cast<std::size_t>(width) + 2 * static_cast<std::size_t>(windowSide / 2)),
        columnSum32_(narrow_ ? static_cast<std::size_t>(width) + 2 * static_cast<std::size_t>(windowSide / 2) : 0) {
    for (int32_t y = 0; y < height; ++y) {
      const int32_t* row = Row(y);
      for (int32_t x = 0; x < width;) {
        // One update per run of equal labels.
        const int32_t v = row[x];
        const int32_t start = x;
        while (x < width && row[x] == v) ++x;
        Box& b = box_[static_cast<size_t>(v - 1)];
        pixelCount_[static_cast<size_t>(v - 1)] += x - start;
        b.x0 = std::min(b.x0, start);
        b.x1 = std::max(b.x1, x - 1);
        b.y0 = std::min(b.y0, y);
        b.y1 = std::max(b.y1, y);
      }
    }
    Retest(Box{0, 0, width - 1, height - 1});
  }

  // regionStatus as FindCoreRegions leaves a cleared array: own index when
  // some pixel passes, -1 when none does, 0 for regions without pixels.
  void Status(int32_t* regionStatus) const {
    for (std::size_t r = 0; r < passCount_.size(); ++r) {
      regionStatus[r] = pixelCount_[r] == 0 ? 0 : passCount_[r] > 0 ? static_cast<int32_t>(r) : -1;
    }
  }

  // Relabels the map by regionStatus (resolved to roots, regions absorbed
  // in the pass just run) and re-tests what that can change.
  void Relabel(int32_t* labels, const int32_t* regionStatus) {
    const int64_t pixels = int64_t{width_} * height_;
    moved_.clear();
    int64_t movedArea = 0;
    int64_t testArea = 0;
    for (std::size_t r = 0; r < pixelCount_.size(); ++r) {
      if (pixelCount_[r] == 0 || regionStatus[r] == static_cast<int32_t>(r)) continue;
      moved_.push_back(static_cast<int32_t>(r));
      movedArea += box_[r].Area();
      testArea += Grown(box_[r]).Area();
    }
    if (movedArea >= pixels) {
      ApplyAll(labels, regionStatus);
    } else {
      for (const int32_t r : moved_) ApplyWithin(labels, regionStatus, box_[static_cast<size_t>(r)]);
    }
    // Each pixel's outcome now counts for the label it carries.
    for (const int32_t r : moved_) {
      const int32_t root = regionStatus[r];
      passCount_[static_cast<size_t>(root)] += passCount_[static_cast<size_t>(r)];
      passCount_[static_cast<size_t>(r)] = 0;
      pixelCount_[static_cast<size_t>(root)] += pixelCount_[static_cast<size_t>(r)];
      pixelCount_[static_cast<size_t>(r)] = 0;
      Box& to = box_[static_cast<size_t>(root)];
      const Box& from = box_[static_cast<size_t>(r)];
      to = Box{std::min(to.x0, from.x0), std::min(to.y0, from.y0), std::max(to.x1, from.x1),
               std::max(to.y1, from.y1)};
    }
    if (testArea >= pixels) {
      Retest(Box{0, 0, width_ - 1, height_ - 1});
    } else {
      // A moved region keeps its own box: where its pixels were.
      for (const int32_t r : moved_) Retest(Grown(box_[static_cast<size_t>(r)]));
    }
  }

 private:
  Box Grown(const Box& b) const {
    return Box{std::max(b.x0 - pad_, 0), std::max(b.y0 - pad_, 0), std::min(b.x1 + pad_, width_ - 1),
               std::min(b.y1 + pad_, height_ - 1)};
  }

  static void ApplyAll(int32_t* labels, const int32_t* regionStatus, std::ptrdiff_t count) {
    for (std::ptrdiff_t p = 0; p < count; ++p) {
      const int32_t r = labels[p] - 1;
      if (regionStatus[r] != r) labels[p] = regionStatus[r] + 1;
    }
  }
  void ApplyAll(int32_t* labels, const int32_t* regionStatus) const {
    ApplyAll(labels, regionStatus, static_cast<std::ptrdiff_t>(width_) * height_);
  }
  void ApplyWithin(int32_t* labels, const int32_t* regionStatus, const Box& b) const {
    for (int32_t y = b.y0; y <= b.y1; ++y) {
      int32_t* row = labels + static_cast<std::ptrdiff_t>(y) * width_;
      for (int32_t x = b.x0; x <= b.x1; ++x) {
        const int32_t r = row[x] - 1;
        if (regionStatus[r] != r) row[x] = regionStatus[r] + 1;
      }
    }
  }

  int32_t ClampRow(int32_t y) const { return std::min(std::max(y, 0), height_ - 1); }
  const int32_t* Row(int32_t y) const { return labels_ + static_cast<std::ptrdiff_t>(y) * width_; }

  // The window sums of the pixels of b, by column sums over the window's
  // rows slid down the box and row sums of those slid along each row.
  // columnSum_ entry e holds the column clamp(b.x0 - pad + e): the ends
  // repeat the border columns as the extended picture does.
  void Retest(const Box& b) {
    if (narrow_) {
      RetestWith(b, columnSum32_.data());
    } else {
      RetestWith(b, columnSum_.data());
    }
  }

  template <typename Sum>
  void RetestWith(const Box& b, Sum* sums) {
    if (b.x0 > b.x1 || b.y0 > b.y1) return;
    const int32_t first = b.x0 - pad_;
    const int32_t c0 = std::max(first, 0);
    const int32_t c1 = std::min(b.x1 + pad_, width_ - 1);
    const int32_t span = b.x1 - b.x0 + 1 + 2 * pad_;
    const int32_t left = c0 - first;                 // entries before column c0
    const int32_t right = span - 1 - (c1 - first);  // entries after column c1
    Sum* column = sums + left;  // column[c - c0] for c in c0..c1
    const int32_t columns = c1 - c0 + 1;
    for (int32_t c = 0; c < columns; ++c) column[c] = 0;
    for (int32_t d = -pad_; d <= pad_; ++d) AddRow(column, Row(ClampRow(b.y0 + d)) + c0, columns);
    const Sum area = static_cast<Sum>(side_) * static_cast<Sum>(side_);
    const int32_t count = b.x1 - b.x0 + 1;
    for (int32_t y = b.y0;; ++y) {
      for (int32_t e = 0; e < left; ++e) sums[e] = column[0];
      for (int32_t e = span - right; e < span; ++e) sums[e] = column[columns - 1];
      Sum sum = 0;
      for (int32_t e = 0; e <= 2 * pad_; ++e) sum += sums[e];
      const int32_t* row = Row(y) + b.x0;
      uint8_t* pass = pass_.data() + static_cast<std::ptrdiff_t>(y) * width_ + b.x0;
      for (int32_t k = 0;; ++k) {
        const int32_t v = row[k];
        const uint8_t passes = sum == area * static_cast<Sum>(v) ? 1 : 0;
        if (passes != pass[k]) {
          passCount_[static_cast<size_t>(v - 1)] += passes != 0 ? 1 : -1;
          pass[k] = passes;
        }
        if (k + 1 == count) break;
        sum += sums[k + 2 * pad_ + 1] - sums[k];
      }
      if (y == b.y1) break;
      SlideRow(column, Row(ClampRow(y + 1 + pad_)) + c0, Row(ClampRow(y - pad_)) + c0, columns);
    }
  }

  const int32_t* labels_;
  int32_t width_, height_, side_, pad_;
  std::vector<uint8_t> pass_;      // per pixel: passed the test under its current label
  std::vector<int32_t> passCount_;  // per region: its pixels that pass
  std::vector<int32_t> pixelCount_;
  std::vector<Box> box_;            // per region: bounding box of its pixels
  bool narrow_;
  std::vector<int64_t> columnSum_;
  std::vector<uint32_t> columnSum32_;
  std::vector<int32_t> moved_;
};

}  // namespace

void ConsolidateRegions(RegionStats* records, const ColourFeature* features, int32_t* labels,
                        int32_t width, int32_t height, int32_t regionCount, int32_t windowSide) {
  ConsolidateRegions(records, features, labels, width, height, regionCount, windowSide, false);
}

bool ConsolidateRegions(RegionStats* records, const ColourFeature* features, int32_t* labels,
                        int32_t width, int32_t height, int32_t regionCount, int32_t windowSide,
                        bool recordsFresh) {
  NeighbourMatrix matrix(regionCount);
  return ConsolidateRegions(records, features, labels, width, height, regionCount, windowSide,
                            recordsFresh, matrix, false);
}

bool ConsolidateRegions(RegionStats* records, const ColourFeature* features, int32_t* labels,
                        int32_t width, int32_t height, int32_t regionCount, int32_t windowSide,
                        bool recordsFresh, NeighbourMatrix& matrix, bool matrixFresh) {
  if (records == nullptr || features == nullptr || labels == nullptr || width <= 0 ||
      height <= 0 || regionCount <= 0 || windowSide < 1 || matrix.RegionCount() != regionCount) {
    return false;
  }
  const std::size_t count = static_cast<std::size_t>(regionCount);
  std::vector<int32_t> regionStatus(count, 0);

  if (!recordsFresh) {
    ClearRegionStats(records, regionCount);
    AccumulateRegionStats(features, labels, width, height, records);
  }
  if (!matrixFresh) {
    matrix.Clear();
    MarkNeighbours(labels, width, height, matrix, regionCount);
  }
  WindowTest windows(labels, width, height, regionCount, windowSide);
  windows.Status(regionStatus.data());
  auto anyUnfit = [&] {
    return std::find(regionStatus.begin(), regionStatus.end(), -1) != regionStatus.end();
  };
  bool merged = false;
  while (anyUnfit()) {
    const int32_t absorbed = MergeUnfitRegions(records, matrix, regionStatus.data(), regionCount);
    // A pass without merges leaves map, records and matrix as they were, so
    // its test would only repeat the one before.
    if (absorbed == 0) break;
    merged = true;
    ResolveRegionMapping(regionStatus.data(), regionCount);
    windows.Relabel(labels, regionStatus.data());
    // No re-mark: each transfer contracted an absorbed region into its
    // absorber, so the matrix holds every pair marked on the old map sent
    // through the same mapping the map was relabelled with, less the pairs
    // that became one region, which is what marking the new map gives.
    windows.Status(regionStatus.data());
  }
  return merged;
}

}  // namespace findrect
