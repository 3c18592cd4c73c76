// SPDX-License-Identifier: Apache-2.0
// Region adjacency lists and the fusing of similar neighbouring regions.
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "meanshift/ms_image_processor.h"
#include "ms_fixtures.h"

namespace findrect {
namespace {

using testing::MakeRegions;
using testing::MakeSegmenter;
using testing::Neighbours;
using testing::PaintLabels;

// The 4-neighbour pairs of a label map, each way round.
std::vector<std::set<int32_t>> ExpectedNeighbours(const std::vector<int32_t>& labels,
                                                  int32_t width, int32_t height,
                                                  int32_t regions) {
  std::vector<std::set<int32_t>> out(regions);
  // Pixels with equal labels lie inside one region and add nothing. Other pairs go in both ways,
  // so the result is symmetric, and the set drops the repeats that a border longer than one pixel
  // produces.
  auto pair = [&](int32_t a, int32_t b) {
    if (a == b) return;
    out[a].insert(b);
    out[b].insert(a);
  };
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      const int32_t a = labels[y * width + x];
      // Looking only right and down meets each pair of touching pixels once. The bounds keep the
      // last pixel of a row from being paired with the first of the next.
      if (x + 1 < width) pair(a, labels[y * width + x + 1]);
      if (y + 1 < height) pair(a, labels[(y + 1) * width + x]);
    }
  }
  return out;
}

// Checks each list against one worked out from the labels by brute force. The labels must lie in 0
// .. regionTotal - 1, because they index the expected sets.
void ExpectListsMatch(const msImageProcessor& ms, const std::vector<int32_t>& labels) {
  const auto expected =
      ExpectedNeighbours(labels, ms.latticeWidth, ms.latticeHeight, ms.regionTotal);
  for (int32_t r = 0; r < ms.regionTotal; ++r) {
    // Comparing vectors rather than sets also catches a wrong order or a repeated record.
    const std::vector<int32_t> want(expected[r].begin(), expected[r].end());  // ascending
    EXPECT_EQ(Neighbours(ms, r), want) << "region " << r;
  }
}

TEST(AdjacencyTest, SortedSymmetricFourNeighbourLists) {
  const std::vector<int32_t> labels = {
      0, 0, 1,  //
      0, 2, 1,  //
      3, 3, 1,  //
  };
  // All four regions touch each other by an edge: 2 is the centre pixel, 0 meets 3 in the left
  // column, and 1 meets 3 in the bottom row.
  auto ms = MakeRegions(3, 3, labels, {{0}, {1}, {2}, {3}});
  ms->BuildAdjacency();
  ASSERT_EQ(ms->errorState, 0);
  EXPECT_EQ(Neighbours(*ms, 0), (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(Neighbours(*ms, 1), (std::vector<int32_t>{0, 2, 3}));
  EXPECT_EQ(Neighbours(*ms, 2), (std::vector<int32_t>{0, 1, 3}));
  EXPECT_EQ(Neighbours(*ms, 3), (std::vector<int32_t>{0, 1, 2}));
  EXPECT_EQ(ms->linkPool.size(), 40u);  // ten records per region
  // The head record of a list carries its own region's number. Neighbours starts at the head's
  // next, so a region is not listed as its own neighbour.
  for (int32_t r = 0; r < 4; ++r) EXPECT_EQ(ms->regionLinks[r].region, r);

  // Diagonal contact alone does not make neighbours.
  const std::vector<int32_t> square = {0, 1, 2, 3};
  auto diagonal = MakeRegions(2, 2, square, {{0}, {1}, {2}, {3}});
  diagonal->BuildAdjacency();
  EXPECT_EQ(Neighbours(*diagonal, 0), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(Neighbours(*diagonal, 3), (std::vector<int32_t>{1, 2}));
}

TEST(AdjacencyTest, InsertNeighbourKeepsOrderAndRefusesDuplicates) {
  auto ms = MakeRegions(2, 1, {0, 1}, {{0}, {1}});
  // Replaces the lists with one empty list, whose next of -1 ends the walk, and five free records
  // to insert by hand.
  ms->regionLinks.assign(1, RegionLink{0, -1});
  ms->linkPool.assign(5, RegionLink());
  // The list grows as 7, then 3 7, then 3 7 9, then 3 5 7 9: into an empty list, at the front, at
  // the end and in between. The second 7 returns true and leaves the list unchanged.
  const int32_t regions[5] = {7, 3, 9, 5, 7};
  const bool known[5] = {false, false, false, false, true};
  for (int32_t i = 0; i < 5; ++i) {
    // The record must hold its region before the call, which receives only the record's index in
    // the pool.
    ms->linkPool[i].region = regions[i];
    EXPECT_EQ(ms->InsertNeighbour(0, i), known[i]) << regions[i];
  }
  EXPECT_EQ(Neighbours(*ms, 0), (std::vector<int32_t>{3, 5, 7, 9}));
}

TEST(AdjacencyTest, PoolGrowsForMoreNeighbourPairsThanTenRecordsPerRegion) {
  // One-pixel diagonal lines crossing between pixels: 8-connected lines are
  // not 4-connected, so every crossing is a pair of its own and the region
  // graph is far from planar.
  const int32_t w = 240, h = 180;
  std::vector<float> features(static_cast<size_t>(w) * h, 0.0f);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      // The offset of 180 keeps this at 1 or more, so the remainder is never negative. x - y and x
      // + y have the same parity, so no pixel lies on both an even and an odd line and neither
      // assignment overwrites the other.
      const int32_t rising = x - y + 180;  // even lines
      const int32_t falling = x + y;       // odd lines
      float& f = features[static_cast<size_t>(y) * w + x];
      // Each line gets a value of its own: rising lines stay at or below 35 and falling ones start
      // at 100, so two lines cannot be joined by having similar values.
      if (rising % 12 == 0) f = 1.0f + rising / 12;
      if (falling % 12 == 7) f = 100.0f + falling / 12;
    }
  }
  auto ms = MakeSegmenter(w, h, 1, features);
  // Labelling reads the filtered features, so filling them directly leaves the mean shift filter
  // out of the test.
  ms->filteredImage.assign(features.begin(), features.end());
  ms->LabelRegions();
  const std::vector<int32_t> labels(ms->pixelLabel.begin(), ms->pixelLabel.end());
  const auto expected = ExpectedNeighbours(labels, w, h, ms->regionTotal);
  size_t records = 0;
  for (const auto& list : expected) records += list.size();
  // Guards the premise: each pair needs two records, one per direction, and their sum must exceed
  // ten per region or the pool would have no reason to grow.
  ASSERT_GT(records, 10u * ms->regionTotal) << ms->regionTotal << " regions";

  ms->BuildAdjacency();
  ASSERT_EQ(ms->errorState, 0);
  EXPECT_GE(ms->linkPool.size(), records);
  ExpectListsMatch(*ms, labels);

  // A later build of the same run reuses the grown pool.
  ms->BuildAdjacency();
  ExpectListsMatch(*ms, labels);
}

TEST(AdjacencyTest, HubBorderingEveryOtherRegion) {
  // One background region around isolated pixels, each a region of its own:
  // the background's list holds every other region, in ascending order.
  const int32_t w = 61, h = 41;
  // The odd coordinates give 30 x 20 = 600 lone pixels with background between and around them, so
  // next ends at 601, the region count.
  int32_t next = 1;
  std::vector<int32_t> labels(static_cast<size_t>(w) * h, 0);
  for (int32_t y = 1; y < h; y += 2) {
    for (int32_t x = 1; x < w; x += 2) labels[static_cast<size_t>(y) * w + x] = next++;
  }
  std::vector<std::vector<float>> centres(next, std::vector<float>{0});
  auto ms = MakeRegions(w, h, labels, centres);
  ms->BuildAdjacency();
  ASSERT_EQ(ms->errorState, 0);
  std::vector<int32_t> all;
  for (int32_t r = 1; r < next; ++r) all.push_back(r);
  EXPECT_EQ(Neighbours(*ms, 0), all);
  ExpectListsMatch(*ms, labels);
}

// A pair is similar when its squared distance, in units of the range bandwidth 6.5, is below 0.25.
// The lightness term counts four times when the first argument is bright, so the answer can depend
// on the order of the arguments.
TEST(RegionsSimilarTest, HalfTheRangeBandwidthWithBrightLightnessDoubled) {
  struct Case {
    float a, b;
    bool aToB, bToA;
  };
  // In the last case (2.5 / 6.5)^2 = 0.148 passes when asked from 78.5, but asked from 81 it
  // becomes 0.592 and fails.
  const Case cases[] = {
      {50, 53, true, true},        // (3 / 6.5)^2 = 0.213
      {50, 53.25f, false, false},  // exactly 0.25 fails
      {82, 80.5f, true, true},     // 4 x (1.5 / 6.5)^2 = 0.213
      {84, 81, false, false},      // 4 x 0.213 from either side
      {81, 78.5f, false, true},    // only the darker side passes
  };
  for (const Case& c : cases) {
    auto ms = MakeRegions(2, 1, {0, 1}, {{c.a, 0, 0}, {c.b, 0, 0}});
    EXPECT_EQ(ms->RegionsSimilar(0, 1), c.aToB) << c.a << " vs " << c.b;
    EXPECT_EQ(ms->RegionsSimilar(1, 0), c.bToA) << c.b << " vs " << c.a;
    ms->MergeSimilarRegions();
    // One passing direction is enough to fuse the pair, so the order of the region numbers does
    // not matter.
    EXPECT_EQ(ms->regionTotal, c.aToB || c.bToA ? 1 : 2) << c.a << " vs " << c.b;
  }
  // Chroma counts as much as lightness.
  auto chroma = MakeRegions(2, 1, {0, 1}, {{90, 0, 0}, {90, 3.25f, 0}});
  EXPECT_FALSE(chroma->RegionsSimilar(0, 1));  // exactly 0.25, no bright factor needed
  auto near = MakeRegions(2, 1, {0, 1}, {{90, 2, 2}, {90, 0, 0}});
  EXPECT_TRUE(near->RegionsSimilar(0, 1));  // 2 x (2 / 6.5)^2 = 0.189
}

TEST(MergeSimilarRegionsTest, ChainsFuseInOnePass) {
  auto ms = MakeRegions(3, 1, {0, 1, 2}, {{50, 0, 0}, {53, 0, 0}, {56, 0, 0}});
  // Lightness 50 and 56 give (6 / 6.5)^2 = 0.852, so the outer regions can only come together
  // through the middle one.
  ASSERT_FALSE(ms->RegionsSimilar(0, 2));
  ms->MergeSimilarRegions();
  EXPECT_EQ(ms->regionTotal, 1);
  EXPECT_EQ(ms->regionSize[0], 3);
  EXPECT_FLOAT_EQ(ms->regionCentre[0], 53.0f);
  EXPECT_EQ(ms->pixelLabel[2], 0);

  // Similar but not neighbours: the dissimilar middle keeps them apart.
  auto apart = MakeRegions(3, 1, {0, 1, 2}, {{50, 0, 0}, {70, 0, 0}, {50.5f, 0, 0}});
  // The outer regions are only 0.5 apart, but fusing considers pairs from the neighbour lists
  // alone.
  apart->MergeSimilarRegions();
  EXPECT_EQ(apart->regionTotal, 3);
}

TEST(MergeSimilarRegionsTest, SizeWeightedCentreAndRenumbering) {
  std::vector<int32_t> labels(40, 1);
  for (int i = 0; i < 10; ++i) labels[i] = 0;
  auto ms = MakeRegions(40, 1, labels, {{50, 0, 0}, {50.4f, 0, 0}});
  ms->MergeSimilarRegions();
  ASSERT_EQ(ms->regionTotal, 1);
  EXPECT_EQ(ms->regionSize[0], 40);
  // (10 x 50 + 30 x 50.4) / 40 = 50.3, whereas an unweighted mean would give 50.2.
  EXPECT_NEAR(ms->regionCentre[0], 50.3f, 1e-5);

  // Regions 0 and 2 fuse, 1 and 3 fuse: new numbers follow the smallest old one.
  const std::vector<int32_t> grid = {
      0, 0, 1, 1,  //
      2, 2, 3, 3,  //
  };
  auto two = MakeRegions(4, 2, grid, {{50, 0, 0}, {10, 0, 0}, {52, 0, 0}, {12, 0, 0}});
  two->MergeSimilarRegions();
  ASSERT_EQ(two->regionTotal, 2);
  EXPECT_EQ(std::vector<int32_t>(two->pixelLabel.begin(), two->pixelLabel.begin() + 8),
            (std::vector<int32_t>{0, 0, 1, 1, 0, 0, 1, 1}));
  EXPECT_FLOAT_EQ(two->regionCentre[0], 51.0f);
  // Centres are stored three floats per region, so index 3 is the lightness of new region 1: (10 +
  // 12) / 2.
  EXPECT_FLOAT_EQ(two->regionCentre[3], 11.0f);
  EXPECT_EQ(two->regionSize[1], 4);
}

TEST(MergeSimilarRegionsTest, SingleRegionIsLeftAsItIs) {
  auto ms = MakeRegions(3, 3, std::vector<int32_t>(9, 0), {{20, 1, 2}});
  ms->MergeSimilarRegions();
  EXPECT_EQ(ms->regionTotal, 1);
  // Reading the list needs a head record for region 0, so the merge must leave one even with
  // nothing to fuse.
  EXPECT_TRUE(Neighbours(*ms, 0).empty());
  EXPECT_EQ(ms->regionSize[0], 9);
  EXPECT_EQ(ms->regionCentre[0], 20.0f);
  EXPECT_EQ(ms->regionCentre[2], 2.0f);
}

}  // namespace
}  // namespace findrect
