// SPDX-License-Identifier: Apache-2.0
#include "saliency/region_merging.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "dense_merging.h"
#include "label_maps.h"

namespace findrect {
namespace {

using test::LabelMap;
using test::Painted;
using test::Rows;

// Checks the merging of small regions in a label map: which regions pass the square window test,
// how an unfit one is absorbed by its closest neighbour, and what labels and sums remain.
// Consolidate runs the whole process on copies, while other tests drive single steps in the order
// they depend on: sums and neighbours first, then the window test, merging and relabelling.
// Results are held against hand-made maps, a direct reading of each window, a fresh count of the
// sums, or the dense matrix version.
struct Consolidated {
  std::vector<int32_t> labels;
  std::vector<RegionStats> records;
};

Consolidated Consolidate(const LabelMap& map, const FeatureMap& features, int32_t regionCount,
                         int32_t windowSide) {
  // Copies the labels, since ConsolidateRegions rewrites them in place and callers compare the
  // result with the untouched map.
  Consolidated out{map.labels, std::vector<RegionStats>(regionCount, RegionStats{})};
  ConsolidateRegions(out.records.data(), features.data(), out.labels.data(), map.width, map.height,
                     regionCount, windowSide);
  return out;
}

void ExpectSameRecords(const std::vector<RegionStats>& actual,
                       const std::vector<RegionStats>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t r = 0; r < actual.size(); ++r) {
    SCOPED_TRACE(r);
    // Sums of doubles depend on the order of the additions, so exact equality also asks for the
    // same merges in the same order.
    EXPECT_EQ(actual[r].sumLuma, expected[r].sumLuma);
    EXPECT_EQ(actual[r].sumChromaBlue, expected[r].sumChromaBlue);
    EXPECT_EQ(actual[r].sumChromaRed, expected[r].sumChromaRed);
    EXPECT_EQ(actual[r].sumRowFraction, expected[r].sumRowFraction);
    EXPECT_EQ(actual[r].sumColumnFraction, expected[r].sumColumnFraction);
    EXPECT_EQ(actual[r].pixelCount, expected[r].pixelCount);
  }
}

// The records that followed the merges describe the map they left: the
// counts are those of the map, the sums those of a fresh count up to the
// order of the additions.
void ExpectRecordsOfMap(const Consolidated& out, int32_t width, int32_t height,
                        const FeatureMap& features) {
  std::vector<RegionStats> counted(out.records.size(), RegionStats{});
  AccumulateRegionStats(features.data(), out.labels.data(), width, height, counted.data());
  for (size_t r = 0; r < counted.size(); ++r) {
    SCOPED_TRACE(r);
    const RegionStats& a = out.records[r];
    const RegionStats& e = counted[r];
    EXPECT_EQ(a.pixelCount, e.pixelCount);
    EXPECT_NEAR(a.sumLuma, e.sumLuma, 1e-9);
    EXPECT_NEAR(a.sumChromaBlue, e.sumChromaBlue, 1e-9);
    EXPECT_NEAR(a.sumChromaRed, e.sumChromaRed, 1e-9);
    EXPECT_NEAR(a.sumRowFraction, e.sumRowFraction, 1e-9);
    EXPECT_NEAR(a.sumColumnFraction, e.sumColumnFraction, 1e-9);
  }
}

// The window sum of the map extended by repeating its border, read directly.
int64_t WindowSum(const LabelMap& map, int32_t x, int32_t y, int32_t windowSide) {
  // For an odd side, 2 * pad + 1 equals the side: 5 gives pad 2 and offsets -2 to 2. An even side
  // would read one row and one column too many.
  const int32_t pad = windowSide / 2;
  int64_t sum = 0;
  for (int32_t dy = -pad; dy <= pad; ++dy) {
    for (int32_t dx = -pad; dx <= pad; ++dx) {
      sum += map.at(std::clamp(x + dx, 0, map.width - 1), std::clamp(y + dy, 0, map.height - 1));
    }
  }
  return sum;
}

// Expected regionStatus of the window test, read directly from the map.
std::vector<int32_t> DirectStatus(const LabelMap& map, int32_t regionCount, int32_t windowSide) {
  std::vector<int32_t> status(regionCount, 0);
  std::vector<bool> fit(regionCount, false);
  for (int32_t y = 0; y < map.height; ++y) {
    for (int32_t x = 0; x < map.width; ++x) {
      const int32_t v = map.at(x, y);
      // Compares the sum, not the pixels, so a mixed window can pass: a row 1 1 2 3 3 adds up to
      // 10, the same as five 2s. The 64-bit operand widens side * side * label beyond the 32-bit
      // range.
      if (WindowSum(map, x, y, windowSide) == int64_t{windowSide} * windowSide * v) fit[v - 1] = true;
      // Rewritten at each pixel of the region, so once one window fits the later pixels keep that
      // status; a label without pixels keeps its 0.
      status[v - 1] = fit[v - 1] ? v - 1 : -1;
    }
  }
  return status;
}

std::vector<int32_t> CoreStatus(const LabelMap& map, int32_t regionCount, int32_t windowSide) {
  const int32_t pad = windowSide / 2;
  // Filled with -7 instead of zeros, so an entry that BuildLabelIntegral left unwritten could not
  // pass for a zero.
  std::vector<int64_t> integral(
      static_cast<size_t>((map.height + 2 * pad + 1) * LabelIntegralStride(map.width, pad)), -7);
  BuildLabelIntegral(map.labels.data(), map.width, map.height, integral.data(), pad);
  std::vector<int32_t> status(regionCount, 0);
  std::vector<uint8_t> hasCore(regionCount, 0);
  FindCoreRegions(map.labels.data(), integral.data(), map.width, map.height, status.data(),
                  hasCore.data(), regionCount, windowSide);
  for (int32_t r = 0; r < regionCount; ++r) {
    if (hasCore[r] != 0) {
      EXPECT_EQ(status[r], r);
    }
    if (status[r] == -1) {
      EXPECT_EQ(hasCore[r], 0);
    }
  }
  return status;
}

TEST(FindCoreRegions, MatchesTheDirectWindowTestOnRandomMaps) {
  std::mt19937 rng(7);
  for (int trial = 0; trial < 12; ++trial) {
    int32_t regionCount = 0;
    // The maps go from 9 x 30 to 64 x 8 pixels, so the wider windows often reach past the edge and
    // depend on the repeated border.
    const LabelMap map =
        test::RandomCells(9 + 5 * trial, 30 - 2 * trial, 3 + trial, rng, regionCount);
    for (const int32_t windowSide : {1, 5, 13, 21}) {
      SCOPED_TRACE(testing::Message() << "trial " << trial << " window " << windowSide);
      EXPECT_EQ(CoreStatus(map, regionCount, windowSide), DirectStatus(map, regionCount, windowSide));
    }
  }
}

TEST(FindCoreRegions, StripBetweenTwoRegions) {
  // A one-pixel strip labelled 2 passes at side 5 between 1 and 3 (each row
  // of its square reads 1 1 2 3 3), but not between 1 and 4.
  for (const int32_t right : {3, 4}) {
    const LabelMap map = Painted(7, 8, [right](int32_t x, int32_t) {
      return x < 3 ? 1 : x == 3 ? 2 : right;
    });
    const std::vector<int32_t> status = CoreStatus(map, 4, 5);
    EXPECT_EQ(status[0], 0);
    // With 3 on the right the window sums to 5 * 10 = 50 = 25 * 2; with 4 each row gives 12, so
    // the sum is 60 and the strip fails.
    EXPECT_EQ(status[1], right == 3 ? 1 : -1) << "right " << right;
    EXPECT_EQ(status[right - 1], right - 1);
    EXPECT_EQ(status[right == 3 ? 3 : 2], 0) << "label without pixels";
  }
}

TEST(BuildLabelIntegral, StaysExactBeyondThe32BitRange) {
  // Labels near 400000 on 100 x 100 pixels: the full sum passes 2^32 while
  // each window sum stays far below it.
  constexpr int32_t kBase = 400000;
  const LabelMap map = Painted(100, 100, [](int32_t x, int32_t y) {
    return kBase + (x / 10) + 10 * (y / 25) + (x == 57 && y == 3 ? 1 : 0);
  });
  const int32_t regionCount = kBase + 100;
  for (const int32_t windowSide : {5, 21}) {
    const int32_t pad = windowSide / 2;
    const int64_t stride = LabelIntegralStride(map.width, pad);
    std::vector<int64_t> integral(static_cast<size_t>((map.height + 2 * pad + 1) * stride));
    BuildLabelIntegral(map.labels.data(), map.width, map.height, integral.data(), pad);
    int64_t total = 0;
    // The integral covers the picture plus pad repeated pixels on each side. At side 5 that is 104
    // x 104 pixels of about 400000, roughly 4.33e9 against 2^32 = 4.29e9.
    for (int32_t y = -pad; y < map.height + pad; ++y) {
      for (int32_t x = -pad; x < map.width + pad; ++x) {
        total += map.at(std::clamp(x, 0, map.width - 1), std::clamp(y, 0, map.height - 1));
      }
    }
    EXPECT_GT(total, int64_t{1} << 32);
    EXPECT_EQ(integral.back(), total);
    EXPECT_EQ(integral[0], 0);
    EXPECT_EQ(CoreStatus(map, regionCount, windowSide), DirectStatus(map, regionCount, windowSide));
  }
}

const std::vector<ColourFeature> kGreys = {
    {0, 0, 0}, {10, 0, 0}, {20, 0, 0}, {30, 0, 0}, {40, 0, 0}, {50, 0, 0}, {60, 0, 0}};

TEST(ConsolidateRegions, StripBetweenRegions) {
  struct Case {
    const char* name;
    int32_t right;
    std::vector<ColourFeature> colours;
    int32_t stripBecomes;
  };
  // The distance is the squared difference of the mean colours. In the third case the strip at
  // (80, 5, 0) lies 125 from label 4 and 4925 from label 1; in the last both are 100 away. In the
  // first the strip keeps its label despite being close to 1, because it passes the window test.
  const Case cases[] = {
      {"fit between 1 and 3", 3, {{10, 0, 0}, {12, 5, 0}, {90, 0, 0}}, 2},
      {"closer to the left", 4, {{10, 0, 0}, {12, 5, 0}, {}, {90, 0, 0}}, 1},
      {"closer to the right", 4, {{10, 0, 0}, {80, 5, 0}, {}, {90, 0, 0}}, 4},
      {"equal distances keep the lower index", 4, {{40, 0, 0}, {50, 0, 0}, {}, {60, 0, 0}}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int32_t right = c.right;
    const LabelMap map = Painted(7, 8, [right](int32_t x, int32_t) {
      return x < 3 ? 1 : x == 3 ? 2 : right;
    });
    const FeatureMap features = test::FeaturesOf(map, c.colours);
    const Consolidated out = Consolidate(map, features, right, 5);
    const LabelMap expected = Painted(7, 8, [&](int32_t x, int32_t) {
      return x < 3 ? 1 : x == 3 ? c.stripBecomes : right;
    });
    EXPECT_EQ(out.labels, expected.labels);
    ExpectRecordsOfMap(out, 7, 8, features);
  }
}

TEST(ConsolidateRegions, LabelsThatStayFit) {
  std::mt19937 rng(3);
  struct Case {
    const char* name;
    LabelMap map;
    int32_t regionCount;
  };
  // With 25 columns each half still fits at side 21: around x = 0 the window spans columns -10 to
  // 10, and the repeated border makes them all 1.
  const Case cases[] = {
      {"single label", Painted(9, 6, [](int32_t, int32_t) { return 1; }), 1},
      {"single label, larger than every window", Painted(3, 2, [](int32_t, int32_t) { return 1; }), 1},
      {"single label among empty ones", Painted(4, 30, [](int32_t, int32_t) { return 3; }), 5},
      {"halves of 25 columns", Painted(50, 26, [](int32_t x, int32_t) { return x < 25 ? 1 : 2; }), 2},
  };
  for (const Case& c : cases) {
    for (const int32_t windowSide : {5, 13, 21}) {
      SCOPED_TRACE(testing::Message() << c.name << " window " << windowSide);
      const FeatureMap features = test::RandomFeaturesOf(c.map, c.regionCount, rng);
      const Consolidated out = Consolidate(c.map, features, c.regionCount, windowSide);
      EXPECT_EQ(out.labels, c.map.labels);
      ExpectRecordsOfMap(out, c.map.width, c.map.height, features);
    }
  }
}

TEST(ConsolidateRegions, HalvesOfASmallPictureAtSide21) {
  // Neither half passes: at x = 0 the window has 15 columns of label 1 and 6 of label 2, so each
  // row sums to 27 where 21 is needed. Region 0 comes first and goes into region 1, which is then
  // kept, so label 2 takes the whole picture.
  const LabelMap map = Painted(10, 10, [](int32_t x, int32_t) { return x < 5 ? 1 : 2; });
  const FeatureMap features = test::FeaturesOf(map, {{10, 20, 30}, {50, 60, 70}});
  const Consolidated out = Consolidate(map, features, 2, 21);
  EXPECT_EQ(out.labels, std::vector<int32_t>(100, 2));
  EXPECT_EQ(out.records[0].pixelCount, 0);
  EXPECT_EQ(out.records[0].sumLuma, 0.0);
  EXPECT_EQ(out.records[1].pixelCount, 100);
  EXPECT_EQ(out.records[1].sumLuma, 50 * 10.0 + 50 * 50.0);
}

TEST(ConsolidateRegions, NoNeighboursNoMerging) {
  // No label here passes at side 5, and no pixels are compared.
  struct Case {
    const char* name;
    LabelMap map;
  };
  const Case cases[] = {
      {"one pixel high", Rows({{1, 1, 3, 3, 2, 2}})},
      {"one pixel wide", Rows({{1}, {1}, {3}, {3}, {2}, {2}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FeatureMap features = test::FeaturesOf(c.map, kGreys);
    // The first pass finds unfit regions with no recorded neighbour and absorbs nothing, which
    // ends the merging, so the labels come back unchanged.
    const Consolidated out = Consolidate(c.map, features, 3, 5);
    EXPECT_EQ(out.labels, c.map.labels);
    ExpectRecordsOfMap(out, c.map.width, c.map.height, features);
  }
}

TEST(ConsolidateRegions, BottomRightPixelAloneKeepsItsLabel) {
  // Region 2 (a 2 x 2 blob) is absorbed; region 3, the bottom-right pixel,
  // has no recorded neighbour and stays, unfit, once a pass absorbs nothing.
  const LabelMap map = Painted(12, 10, [](int32_t x, int32_t y) {
    // The window around this pixel reads it 9 times and label 1 16 times, 43 in all where 75 is
    // needed, so region 3 is unfit in each pass.
    if (x == 11 && y == 9) return 3;
    return x >= 4 && x < 6 && y >= 4 && y < 6 ? 2 : 1;
  });
  const FeatureMap features = test::FeaturesOf(map, kGreys);
  const Consolidated out = Consolidate(map, features, 3, 5);
  const LabelMap expected =
      Painted(12, 10, [](int32_t x, int32_t y) { return x == 11 && y == 9 ? 3 : 1; });
  EXPECT_EQ(out.labels, expected.labels);
  ExpectRecordsOfMap(out, 12, 10, features);
}

TEST(MergeUnfitRegions, AbsorbingRegionIsKeptForThePass) {
  // Blobs A (label 2) and B (label 3) side by side in background 1; B is
  // A's closest neighbour. Both are unfit at side 5.
  const LabelMap map = Painted(14, 12, [](int32_t x, int32_t y) {
    if (y < 5 || y > 6 || x < 5 || x > 8) return 1;
    return x < 7 ? 2 : 3;
  });
  const FeatureMap features = test::FeaturesOf(map, {{0, 0, 0}, {50, 0, 0}, {52, 0, 0}});
  std::vector<RegionStats> records(3, RegionStats{});
  AccumulateRegionStats(features.data(), map.labels.data(), map.width, map.height, records.data());
  NeighbourMatrix matrix(3);
  MarkNeighbours(map.labels.data(), map.width, map.height, matrix, 3);
  // Taken from the unmerged map: MergeUnfitRegions reads -1 as a region to absorb and writes the
  // index of its target over it.
  std::vector<int32_t> status = CoreStatus(map, 3, 5);
  ASSERT_EQ(status, (std::vector<int32_t>{0, -1, -1}));

  // A goes to B, at squared distance 4 against 2500 for the background. B is unfit too, but taking
  // A in gives it its own index as status, so the pass absorbs one region and not two.
  EXPECT_EQ(MergeUnfitRegions(records.data(), matrix, status.data(), 3), 1);
  EXPECT_EQ(status, (std::vector<int32_t>{0, 2, 2}));
  EXPECT_EQ(records[1].pixelCount, 0);
  EXPECT_EQ(records[2].pixelCount, 8);
  EXPECT_EQ(records[2].sumLuma, 4 * 50.0 + 4 * 52.0);
  // A's link to the background has moved to B, and the link between A and B is gone.
  EXPECT_TRUE(matrix.Neighbours(1).empty());
  EXPECT_EQ(matrix.Neighbours(2), std::vector<int32_t>{0});

  // The union is unfit too and goes to the background in the next pass.
  const Consolidated out = Consolidate(map, features, 3, 5);
  EXPECT_EQ(out.labels, std::vector<int32_t>(map.labels.size(), 1));
  EXPECT_EQ(out.records[0].pixelCount, 14 * 12);
}

TEST(ApplyRegionMapping, FollowsChainsToTheirRoot) {
  // 0 and 4 were absorbed (4 through 1), 3 has no pixels and holds 0.
  std::vector<int32_t> status = {2, 2, 2, 0, 1, 5};
  std::vector<int32_t> labels = {1, 2, 3, 5, 6, 6, 1};
  // Each entry names the region it goes to and a root names itself: 4 leads to 1, then to 2. Label
  // 5 is region 4, so its pixel becomes label 3.
  ApplyRegionMapping(labels.data(), 7, 1, status.data(), 6);
  EXPECT_EQ(status, (std::vector<int32_t>{2, 2, 2, 2, 2, 5}));
  EXPECT_EQ(labels, (std::vector<int32_t>{3, 3, 3, 3, 6, 6, 3}));
}

void ExpectSameAsDense(const LabelMap& map, const FeatureMap& features, int32_t regionCount,
                       int32_t windowSide) {
  const Consolidated sparse = Consolidate(map, features, regionCount, windowSide);
  Consolidated dense{map.labels, std::vector<RegionStats>(regionCount, RegionStats{})};
  test::DenseConsolidate(dense.records.data(), features.data(), dense.labels.data(), map.width,
                   map.height, regionCount, windowSide);
  EXPECT_EQ(sparse.labels, dense.labels);
  ExpectSameRecords(sparse.records, dense.records);
}

TEST(ConsolidateRegions, SameAsTheDenseMatrixOnRandomMaps) {
  std::mt19937 rng(1234);
  for (int trial = 0; trial < 24; ++trial) {
    int32_t regionCount = 0;
    const LabelMap map = test::RandomCells(20 + 7 * trial, 60 - 2 * trial, 2 + trial % 9, rng,
                                           regionCount);
    const FeatureMap features = test::RandomFeaturesOf(map, regionCount, rng);
    for (const int32_t windowSide : {5, 13, 21}) {
      SCOPED_TRACE(testing::Message() << "trial " << trial << " window " << windowSide);
      ExpectSameAsDense(map, features, regionCount, windowSide);
    }
  }
}

// Consolidation marks the neighbours once: after every pass the transferred
// matrix must be what marking the relabelled map gives.
TEST(MergeUnfitRegions, TransferredMatrixEqualsTheRelabelledMapsMarks) {
  std::mt19937 rng(77);
  for (int trial = 0; trial < 12; ++trial) {
    int32_t regionCount = 0;
    LabelMap map = test::RandomCells(30 + 11 * trial, 50 - 3 * trial, 1 + trial % 6, rng, regionCount);
    const FeatureMap features = test::RandomFeaturesOf(map, regionCount, rng);
    const int32_t windowSide = trial % 3 == 0 ? 5 : trial % 3 == 1 ? 13 : 21;
    SCOPED_TRACE(testing::Message() << "trial " << trial << " window " << windowSide);
    std::vector<RegionStats> records(regionCount, RegionStats{});
    AccumulateRegionStats(features.data(), map.labels.data(), map.width, map.height, records.data());
    NeighbourMatrix matrix(regionCount);
    MarkNeighbours(map.labels.data(), map.width, map.height, matrix, regionCount);
    int passes = 0;
    // Records and matrix carry over from pass to pass, so an error in one transfer would show in
    // later passes too; the window test is read anew from the relabelled map.
    for (;; ++passes) {
      const std::vector<int32_t> status = CoreStatus(map, regionCount, windowSide);
      if (std::find(status.begin(), status.end(), -1) == status.end()) break;
      std::vector<int32_t> mapping = status;
      if (MergeUnfitRegions(records.data(), matrix, mapping.data(), regionCount) == 0) break;
      ApplyRegionMapping(map.labels.data(), map.width, map.height, mapping.data(), regionCount);
      NeighbourMatrix marked(regionCount);
      MarkNeighbours(map.labels.data(), map.width, map.height, marked, regionCount);
      for (int32_t r = 0; r < regionCount; ++r) {
        // Each pass compares the same pairs of pixels, so giving two labels one name joins their
        // sets of neighbours, which is what the transfer does to the matrix.
        ASSERT_EQ(matrix.Neighbours(r), marked.Neighbours(r)) << "pass " << passes << " region " << r;
      }
    }
    // Without a completed pass the comparison inside the loop would never have run.
    EXPECT_GT(passes, 0);
  }
}

TEST(ConsolidateRegions, WindowSumsBeyondThe32BitRange) {
  // Side 1001 and labels above 4300: window sums pass 2^32, so the window
  // test must hold them in 64 bits; compared with the integral's test.
  std::mt19937 rng(31);
  for (int trial = 0; trial < 3; ++trial) {
    int32_t cells = 0;
    LabelMap map = test::RandomCells(24 + 5 * trial, 18, 3 + trial, rng, cells);
    // Lifting the labels by 4300 makes a window sum at least 1001 * 1001 * 4301, about 4.31e9, and
    // leaves the first 4300 regions without pixels.
    const int32_t offset = 4300;
    for (int32_t& label : map.labels) label += offset;
    const int32_t regionCount = cells + offset;
    const FeatureMap features = test::RandomFeaturesOf(map, regionCount, rng);
    SCOPED_TRACE(testing::Message() << "trial " << trial);
    ExpectSameAsDense(map, features, regionCount, 1001);
  }
  // Columns u = 1 and v = 65537 at side 2^17 + 1 (pad 2^16): each pixel's
  // window sum misses side^2 times its label by side x 2^16 x (v - u), a
  // multiple of 2^32, so only sums held modulo 2^32 would find both fit.
  const int32_t v = 65537;
  const LabelMap columns = Rows({{1, v}, {1, v}});
  // All colours are zero, so the two regions are at distance 0, and each is the other's only
  // neighbour. Region 0 is handled first, which is why everything ends as v.
  const FeatureMap features = test::FeaturesOf(columns, std::vector<ColourFeature>(v));
  const Consolidated out = Consolidate(columns, features, v, 131073);
  EXPECT_EQ(out.labels, (std::vector<int32_t>{v, v, v, v}));
}

TEST(ConsolidateRegions, SameAsTheDenseMatrixOnManySmallBlocks) {
  // 500 x 500 in blocks of 4 x 5 of random colours: 12500 regions, none of
  // which holds a 5 x 5 square.
  std::mt19937 rng(99);
  // There are 125 blocks in a row: pixel (4, 5) gets 1 + 125 + 1 = 127 and the last pixel 1 + 99 *
  // 125 + 124 = 12500.
  const LabelMap map =
      Painted(500, 500, [](int32_t x, int32_t y) { return 1 + (y / 5) * 125 + x / 4; });
  const int32_t regionCount = 12500;
  const FeatureMap features = test::RandomFeaturesOf(map, regionCount, rng);
  // Blocks along the left and right edges still pass, since the repeated border widens them: at
  // (0, 2) the window's columns -2 to 2 read as 0, 0, 0, 1, 2, inside one block. The other 12300
  // blocks start out unfit.
  ExpectSameAsDense(map, features, regionCount, 5);
}

}  // namespace
}  // namespace findrect
