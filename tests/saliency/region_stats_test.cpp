// SPDX-License-Identifier: Apache-2.0
#include "saliency/region_stats.h"

#include <gtest/gtest.h>

#include <vector>

#include "label_maps.h"

namespace findrect {
namespace {

using test::LabelMap;
using test::Rows;

// Fields are compared with exact equality, sums included, so expected values have to be written
// such that they round as the accumulated ones do.
void ExpectRecord(const RegionStats& r, double luma, double blue, double red, double rows,
                  double columns, int32_t count) {
  EXPECT_EQ(r.sumLuma, luma);
  EXPECT_EQ(r.sumChromaBlue, blue);
  EXPECT_EQ(r.sumChromaRed, red);
  EXPECT_EQ(r.sumRowFraction, rows);
  EXPECT_EQ(r.sumColumnFraction, columns);
  EXPECT_EQ(r.pixelCount, count);
}

// Label k is summed into records[k - 1], so the unused label 2 must leave records[1] at zero.
TEST(AccumulateRegionStats, SumsFeaturesAndPositionFractionsPerRegion) {
  // Label 2 carries no pixel.
  const LabelMap map = Rows({{1, 1, 3, 3}, {1, 3, 3, 3}});
  const FeatureMap features = test::FeaturesOf(map, {{10.5f, -20.25f, 1.0f}, {}, {2.0f, 4.0f, -8.0f}});
  std::vector<RegionStats> records(3);
  ClearRegionStats(records.data(), 3);
  AccumulateRegionStats(features.data(), map.labels.data(), map.width, map.height, records.data());
  // Region 1 has pixels at columns 0 and 1 of row 0 and column 0 of row 1. Luma is 3 * 10.5 =
  // 31.5, the row fractions add up to 1/2 and the column fractions to 1/4.
  ExpectRecord(records[0], 31.5, -60.75, 3.0, 0.5, 0.25, 3);
  ExpectRecord(records[1], 0, 0, 0, 0, 0, 0);
  // Columns 2, 3 of row 0 and 1, 2, 3 of row 1; rows give 0 and 1/2.
  ExpectRecord(records[2], 10.0, 20.0, -40.0, 1.5, 0.5 + 0.75 + 0.25 + 0.5 + 0.75, 5);

  // A second pass adds on top: callers clear first.
  AccumulateRegionStats(features.data(), map.labels.data(), map.width, map.height, records.data());
  EXPECT_EQ(records[0].pixelCount, 6);
  ClearRegionStats(records.data(), 3);
  for (const RegionStats& r : records) ExpectRecord(r, 0, 0, 0, 0, 0, 0);
}

// A position fraction is the index divided by the size, not by the size minus one, so the last row
// of 4 gives 3/4 and the last column of 5 gives 4/5, never 1.
TEST(AccumulateRegionStats, LastRowAndColumnFractions) {
  const LabelMap map = test::Painted(5, 4, [](int32_t x, int32_t y) { return x == 4 && y == 3 ? 2 : 1; });
  const FeatureMap features = test::FeaturesOf(map, {{0, 0, 0}, {1, 1, 1}});
  std::vector<RegionStats> records(2, RegionStats{});
  AccumulateRegionStats(features.data(), map.labels.data(), map.width, map.height, records.data());
  ExpectRecord(records[1], 1, 1, 1, 3.0 / 4.0, 4.0 / 5.0, 1);
  EXPECT_EQ(records[0].pixelCount, 19);
}

// Each call has just one null array or one zero dimension, so every guard is exercised by itself.
TEST(AccumulateRegionStats, MissingArraysOrEmptyPictureChangeNothing) {
  const LabelMap map = Rows({{1, 1}});
  const FeatureMap features = test::FeaturesOf(map, {{1, 2, 3}});
  std::vector<RegionStats> records(1, RegionStats{});
  AccumulateRegionStats(nullptr, map.labels.data(), 2, 1, records.data());
  AccumulateRegionStats(features.data(), nullptr, 2, 1, records.data());
  // With no records to inspect, this call only has to return without touching the null pointer.
  AccumulateRegionStats(features.data(), map.labels.data(), 2, 1, nullptr);
  AccumulateRegionStats(features.data(), map.labels.data(), 2, 0, records.data());
  AccumulateRegionStats(features.data(), map.labels.data(), 0, 1, records.data());
  ExpectRecord(records[0], 0, 0, 0, 0, 0, 0);
}

TEST(AbsorbRegionStats, TargetGetsThePixelWeightedMeanAndSourceIsCleared) {
  std::vector<RegionStats> records = {
      {30.0, 60.0, -90.0, 1.5, 0.75, 3},
      {0, 0, 0, 0, 0, 0},
      {10.0, 0.0, 10.0, 0.5, 0.5, 1},
  };
  // The arguments are record indices, the source first and then the target. Since records hold
  // sums, merging is plain addition, for example chroma red -90 + 10 = -80, and the weighted means
  // follow from dividing by the new count.
  AbsorbRegionStats(records.data(), 2, 0);
  ExpectRecord(records[2], 0, 0, 0, 0, 0, 0);
  ExpectRecord(records[0], 40.0, 60.0, -80.0, 2.0, 1.25, 4);
  // Mean of 3 pixels of luma 10 and one of luma 10: 10; of chroma blue
  // 20, 20, 20 and 0: 15.
  EXPECT_EQ(records[0].sumLuma / records[0].pixelCount, 10.0);
  EXPECT_EQ(records[0].sumChromaBlue / records[0].pixelCount, 15.0);
  // The record that takes no part in the merge must stay as it was.
  EXPECT_EQ(records[1].pixelCount, 0);
}

}  // namespace
}  // namespace findrect
