#include "saliency/region_merging.h"

#include <algorithm>
#include <cstddef>
#include <vector>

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
  const std::ptrdiff_t stride = LabelIntegralStride(width, windowSide / 2);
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

void ApplyRegionMapping(int32_t* labels, int32_t width, int32_t height, int32_t* regionStatus,
                        int32_t regionCount) {
  if (labels == nullptr || regionStatus == nullptr || regionCount <= 0) return;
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
  if (width <= 0 || height <= 0) return;
  const std::ptrdiff_t count = static_cast<std::ptrdiff_t>(width) * height;
  for (std::ptrdiff_t p = 0; p < count; ++p) {
    const int32_t r = labels[p] - 1;
    if (regionStatus[r] != r) labels[p] = regionStatus[r] + 1;
  }
}

void ConsolidateRegions(RegionStats* records, const ColourFeature* features, int32_t* labels,
                        int32_t width, int32_t height, int32_t regionCount, int32_t windowSide) {
  ConsolidateRegions(records, features, labels, width, height, regionCount, windowSide, false);
}

bool ConsolidateRegions(RegionStats* records, const ColourFeature* features, int32_t* labels,
                        int32_t width, int32_t height, int32_t regionCount, int32_t windowSide,
                        bool recordsFresh) {
  if (records == nullptr || features == nullptr || labels == nullptr || width <= 0 ||
      height <= 0 || regionCount <= 0 || windowSide < 1) {
    return false;
  }
  const int32_t pad = windowSide / 2;
  const std::size_t count = static_cast<std::size_t>(regionCount);
  NeighbourMatrix matrix(regionCount);
  std::vector<int64_t> integral(static_cast<std::size_t>(
      (static_cast<int64_t>(height) + 2 * pad + 1) * LabelIntegralStride(width, pad)));
  std::vector<int32_t> regionStatus(count, 0);
  std::vector<uint8_t> hasCore(count, 0);

  if (!recordsFresh) {
    ClearRegionStats(records, regionCount);
    AccumulateRegionStats(features, labels, width, height, records);
  }
  MarkNeighbours(labels, width, height, matrix, regionCount);
  auto test = [&] {
    BuildLabelIntegral(labels, width, height, integral.data(), pad);
    FindCoreRegions(labels, integral.data(), width, height, regionStatus.data(), hasCore.data(),
                    regionCount, windowSide);
  };
  auto anyUnfit = [&] {
    return std::find(regionStatus.begin(), regionStatus.end(), -1) != regionStatus.end();
  };
  test();
  bool merged = false;
  while (anyUnfit()) {
    const int32_t absorbed = MergeUnfitRegions(records, matrix, regionStatus.data(), regionCount);
    // A pass without merges leaves map, records and matrix as they were, so
    // its test would only repeat the one before.
    if (absorbed == 0) break;
    merged = true;
    ApplyRegionMapping(labels, width, height, regionStatus.data(), regionCount);
    // No re-mark: each transfer contracted an absorbed region into its
    // absorber, so the matrix holds every pair marked on the old map sent
    // through the same mapping the map was relabelled with, less the pairs
    // that became one region, which is what marking the new map gives.
    std::fill(hasCore.begin(), hasCore.end(), uint8_t{0});
    std::fill(regionStatus.begin(), regionStatus.end(), 0);
    test();
  }
  return merged;
}

}  // namespace findrect
