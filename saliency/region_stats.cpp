// SPDX-License-Identifier: Apache-2.0
#include "saliency/region_stats.h"

#include <cstddef>
#include <vector>

namespace findrect {

// Keeps the running sums from which region means and centroids are later divided out. A map is
// summed by clearing the records and then accumulating, since accumulation adds to what is there;
// merging two regions folds one record into the other without another pass over the pixels. Labels
// count from 1, while AbsorbRegionStats takes record indices that count from 0.
void ClearRegionStats(RegionStats* records, int32_t regionCount) {
  if (records == nullptr) return;
  for (int32_t r = 0; r < regionCount; ++r) records[r] = RegionStats{};
}

void AccumulateRegionStats(const ColourFeature* features, const int32_t* labels, int32_t width,
                           int32_t height, RegionStats* records) {
  if (features == nullptr || labels == nullptr || records == nullptr || width <= 0 ||
      height <= 0) {
    return;
  }
  // The column quotients once per call: the same divisions, so the same sums.
  std::vector<double> columnFraction(static_cast<std::size_t>(width));
  for (int32_t x = 0; x < width; ++x) {
    columnFraction[static_cast<size_t>(x)] = static_cast<double>(x) / static_cast<double>(width);
  }
  std::ptrdiff_t i = 0;
  for (int32_t y = 0; y < height; ++y) {
    const double rowFraction = static_cast<double>(y) / static_cast<double>(height);
    const int32_t* row = labels + i;
    const ColourFeature* feature = features + i;
    for (int32_t x = 0; x < width;) {
      // A run of equal labels is summed in registers: the same additions to
      // the same record in the same order.
      const int32_t v = row[x];
      RegionStats& record = records[v - 1];
      double luma = record.sumLuma;
      double blue = record.sumChromaBlue;
      double red = record.sumChromaRed;
      double rows = record.sumRowFraction;
      double columns = record.sumColumnFraction;
      int32_t count = record.pixelCount;
      do {
        luma += static_cast<double>(feature[x].luma);
        blue += static_cast<double>(feature[x].chromaBlue);
        red += static_cast<double>(feature[x].chromaRed);
        rows += rowFraction;
        columns += columnFraction[static_cast<size_t>(x)];
        count += 1;
        ++x;
      } while (x < width && row[x] == v);
      record.sumLuma = luma;
      record.sumChromaBlue = blue;
      record.sumChromaRed = red;
      record.sumRowFraction = rows;
      record.sumColumnFraction = columns;
      record.pixelCount = count;
    }
    i += width;
  }
}

// The two indices must differ: with source equal to target the sums would be doubled and then
// wiped.
void AbsorbRegionStats(RegionStats* records, int32_t source, int32_t target) {
  RegionStats& from = records[source];
  RegionStats& to = records[target];
  to.sumLuma += from.sumLuma;
  to.sumChromaBlue += from.sumChromaBlue;
  to.sumChromaRed += from.sumChromaRed;
  to.sumRowFraction += from.sumRowFraction;
  to.sumColumnFraction += from.sumColumnFraction;
  to.pixelCount += from.pixelCount;
  from = RegionStats{};
}

}  // namespace findrect
