// SPDX-License-Identifier: Apache-2.0
#include "saliency/region_scoring.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "label_maps.h"

namespace findrect {
namespace {

using test::LabelMap;
using test::Painted;

// The contrast as a loop over ordered pairs, means divided out per pair.
std::vector<double> PairwiseContrast(const std::vector<RegionStats>& s, int32_t windowSide) {
  // This is the reference the tests compare with by exact equality, so the grouping of its
  // operations counts as much as the formula: a rewrite that is equal on paper may round
  // differently and fail.
  const int32_t n = static_cast<int32_t>(s.size());
  std::vector<double> out(n, 0.0);
  for (int32_t i = 0; i < n; ++i) {
    // An empty region keeps the contrast 0.0 set above. Skipping it, here and as the partner j
    // below, also avoids dividing by a pixel count of zero.
    if (s[i].pixelCount == 0) continue;
    for (int32_t j = 0; j < n; ++j) {
      if (j == i || s[j].pixelCount == 0) continue;
      const double dRow = s[i].sumRowFraction / s[i].pixelCount - s[j].sumRowFraction / s[j].pixelCount;
      const double dColumn =
          s[i].sumColumnFraction / s[i].pixelCount - s[j].sumColumnFraction / s[j].pixelCount;
      // The weight is 1 for coincident centroids and falls with their squared distance. The
      // divisor grows with the window side, 0.2 for side 5 and 0.52 for side 13, so a larger
      // window lets distant regions count for more.
      const double w = std::exp(-std::fma(dRow, dRow, dColumn * dColumn) / (0.04 * windowSide));
      const double dLuma = s[j].sumLuma / s[j].pixelCount - s[i].sumLuma / s[i].pixelCount;
      const double dBlue =
          s[j].sumChromaBlue / s[j].pixelCount - s[i].sumChromaBlue / s[i].pixelCount;
      const double dRed = s[j].sumChromaRed / s[j].pixelCount - s[i].sumChromaRed / s[i].pixelCount;
      const double d = std::sqrt(std::fma(dRed, dRed, std::fma(dLuma, dLuma, dBlue * dBlue)));
      // Partners are added in ascending j with one rounding per step. Another order of summation
      // could change the last bits of the result.
      out[i] = std::fma(w * s[j].pixelCount, d, out[i]);
    }
  }
  return out;
}

// The call without a level and the calls with each named SIMD level must all give the same bits as
// the pairwise reference, on random records that include empty regions.
TEST(ComputeRegionContrast, EqualsTheOrderedPairSumsExactly) {
  std::mt19937 rng(5);
  std::uniform_int_distribution<int32_t> count(0, 400);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  // Counts around multiples of four reach both the four-pair lanes and the
  // single pairs after them on the vector path.
  for (const int32_t n : {1, 2, 3, 4, 5, 8, 9, 17, 250}) {
    std::vector<RegionStats> records(n);
    for (RegionStats& r : records) {
      // The first draw decides whether the region is empty, which happens for 40 of the 401
      // possible values. The second draw gives the size of the others, and its + 1 keeps that size
      // between 1 and 401, so zero comes from the first branch alone.
      r.pixelCount = count(rng) < 40 ? 0 : count(rng) + 1;
      if (r.pixelCount == 0) {
        r = RegionStats{};
        continue;
      }
      const double c = r.pixelCount;
      // A record holds sums, so each random mean is multiplied by the count. Dividing by the count
      // again gives luma from 0 to 100, chroma blue from -134 to 220, chroma red from -140 to 122
      // and centroid fractions from 0 to 1.
      r = {c * 100 * unit(rng), c * (354 * unit(rng) - 134), c * (262 * unit(rng) - 140),
           c * unit(rng), c * unit(rng), r.pixelCount};
    }
    for (const int32_t windowSide : {5, 13, 21}) {
      SCOPED_TRACE(testing::Message() << n << " regions, window " << windowSide);
      // A contrast is a sum of non-negative terms, so an element still at -1.0 was not written and
      // cannot match the reference.
      std::vector<double> contrast(n, -1.0);
      ComputeRegionContrast(records.data(), n, contrast.data(), windowSide);
      const std::vector<double> expected = PairwiseContrast(records, windowSide);
      for (int32_t r = 0; r < n; ++r) EXPECT_EQ(contrast[r], expected[r]) << "region " << r;
      for (const SimdLevel level : {SimdLevel::kScalar, SimdLevel::kSse2, SimdLevel::kAvx2}) {
        std::vector<double> lanes(n, -1.0);
        ComputeRegionContrast(records.data(), n, lanes.data(), windowSide, level);
        for (int32_t r = 0; r < n; ++r) {
          EXPECT_EQ(lanes[r], expected[r]) << "level " << static_cast<int>(level) << ", region " << r;
        }
      }
    }
  }
}

TEST(ComputeRegionContrast, TwoRegions) {
  // Coincident centroids: weight 1, so each contrast is the colour distance
  // (5) times the other's pixel count.
  std::vector<RegionStats> records = {
      {0.0, 0.0, 0.0, 2.0, 2.0, 4}, {}, {30.0, 40.0, 0.0, 5.0, 5.0, 10}};
  // The mean colours are (0, 0, 0) and (3, 4, 0), and both centroids are at (0.5, 0.5). The first
  // region therefore gets 5 * 10 = 50 and the last 5 * 4 = 20, while the empty one in the middle
  // must be set to 0.
  std::vector<double> contrast(3, -1.0);
  ComputeRegionContrast(records.data(), 3, contrast.data(), 5);
  EXPECT_EQ(contrast, (std::vector<double>{50.0, 0.0, 20.0}));
}

// The records matter here only through their pixel counts: the second one is empty, so its score
// must neither affect the range nor be changed.
TEST(NormaliseRegionScores, SpansZeroToOneOverAliveRegions) {
  const std::vector<RegionStats> records = {{0, 0, 0, 0, 0, 1}, {}, {0, 0, 0, 0, 0, 3},
                                            {0, 0, 0, 0, 0, 2}};
  struct Case {
    const char* name;
    std::vector<double> scores, expected;
  };
  // In the spread case the alive scores run from 2 to 6, so 4 becomes (4 - 2) / 4 = 0.5 and the 99
  // of the empty region is ignored. Equal scores have no range to divide by and become 0. With all
  // scores negative the range is -4 to 0, so -1 becomes 3 / 4.
  const Case cases[] = {
      {"spread", {2.0, 99.0, 6.0, 4.0}, {0.0, 99.0, 1.0, 0.5}},
      {"all equal", {3.0, 7.0, 3.0, 3.0}, {0.0, 7.0, 0.0, 0.0}},
      // The largest starts from 0, so scores below it are stretched from 0.
      {"all negative", {-4.0, 0.0, -2.0, -1.0}, {0.0, 0.0, 0.5, 0.75}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The scores are rewritten in place, so the function works on a copy of the constant case
    // data.
    std::vector<double> scores = c.scores;
    NormaliseRegionScores(scores.data(), records.data(), 4);
    EXPECT_EQ(scores, c.expected);
  }
}

TEST(ComputeCentreWeights, MeanGaussianOfPixelPositions) {
  // Region 1: the top-left pixel; region 3: every other pixel; 2 is empty.
  const LabelMap map = Painted(4, 2, [](int32_t x, int32_t y) { return x == 0 && y == 0 ? 1 : 3; });
  std::vector<RegionStats> records(3, RegionStats{});
  records[0].pixelCount = 1;
  records[2].pixelCount = 7;
  std::vector<double> weights(3, -1.0);
  ComputeCentreWeights(map.labels.data(), 4, 2, records.data(), weights.data(), 3);
  // The pixel at (0, 0) lies 0.5 from the centre along both axes, which gives the exponent -9 *
  // (0.25 + 0.25) = -4.5.
  EXPECT_EQ(weights[0], std::exp(-4.5));
  EXPECT_EQ(weights[1], 0.0);
  // Columns 0, 1/4, 1/2, 3/4 and rows 0, 1/2.
  double sum = 0;
  for (int32_t y = 0; y < 2; ++y) {
    for (int32_t x = 0; x < 4; ++x) {
      if (x == 0 && y == 0) continue;
      const double dx = x / 4.0 - 0.5;
      const double dy = y / 2.0 - 0.5;
      sum += std::exp(-9.0 * (dx * dx + dy * dy));
    }
  }
  EXPECT_EQ(weights[2], sum / 7);
}

// Both colours and expected are indexed by label minus one, so a label without pixels still needs
// an entry in each.
struct ScoreCase {
  const char* name;
  LabelMap map;
  std::vector<ColourFeature> colours;
  int32_t regionCount;
  std::vector<double> expected;
};

TEST(ScoreRegions, ScoresOfSimpleLevels) {
  const ScoreCase cases[] = {
      {"single region", Painted(6, 5, [](int32_t, int32_t) { return 1; }), {{1, 2, 3}}, 1, {0.0}},
      {"same mean features", Painted(6, 5, [](int32_t x, int32_t) { return x < 2 ? 1 : 2; }),
       {{1, 2, 3}, {1, 2, 3}}, 2, {0.0, 0.0}},
      // The smaller region meets more of the other's pixels.
      {"different sizes", Painted(6, 5, [](int32_t x, int32_t) { return x < 2 ? 1 : 2; }),
       {{10, 2, 3}, {60, 2, 3}}, 2, {1.0, 0.0}},
      {"different sizes, empty label between", Painted(6, 5, [](int32_t x, int32_t) { return x < 4 ? 3 : 1; }),
       {{10, 2, 3}, {}, {60, 2, 3}}, 3, {1.0, 0.0, 0.0}},
      {"equal sizes", Painted(6, 5, [](int32_t x, int32_t) { return x < 3 ? 1 : 2; }),
       {{10, 2, 3}, {60, 2, 3}}, 2, {0.0, 0.0}},
  };
  for (const ScoreCase& c : cases) {
    SCOPED_TRACE(c.name);
    const FeatureMap features = test::FeaturesOf(c.map, c.colours);
    std::vector<RegionStats> records(c.regionCount, RegionStats{});
    records[0].pixelCount = 12345;  // refilled from the map
    std::vector<double> scores(c.regionCount, -1.0);
    ScoreRegions(scores.data(), features.data(), c.map.labels.data(), c.map.width, c.map.height,
                 records.data(), c.regionCount, 5);
    EXPECT_EQ(scores, c.expected);
    // The counts must add up to the picture area. This fails if the 12345 set above survives or is
    // added to, or if a pixel is counted twice.
    int32_t pixels = 0;
    for (const RegionStats& r : records) pixels += r.pixelCount;
    EXPECT_EQ(pixels, c.map.width * c.map.height);
  }
}

// On a random map the lowest alive score must be exactly 0 and the highest exactly 1, which needs
// at least two alive regions with different contrasts. Empty regions are checked apart, because
// their 0 would otherwise satisfy the lower bound by itself.
TEST(ScoreRegions, ScoresSpanZeroToOne) {
  std::mt19937 rng(11);
  int32_t regionCount = 0;
  const LabelMap map = test::RandomCells(60, 40, 9, rng, regionCount);
  const FeatureMap features = test::RandomFeaturesOf(map, regionCount, rng);
  std::vector<RegionStats> records(regionCount);
  std::vector<double> scores(regionCount);
  ScoreRegions(scores.data(), features.data(), map.labels.data(), map.width, map.height,
               records.data(), regionCount, 13);
  // Both start values lie outside the range 0 to 1, so the first alive region replaces them, and a
  // map with no alive region would fail the checks at the end.
  double smallest = 2, largest = -1;
  for (int32_t r = 0; r < regionCount; ++r) {
    if (records[r].pixelCount == 0) {
      EXPECT_EQ(scores[r], 0.0) << "empty region " << r;
      continue;
    }
    smallest = std::min(smallest, scores[r]);
    largest = std::max(largest, scores[r]);
  }
  EXPECT_EQ(smallest, 0.0);
  EXPECT_EQ(largest, 1.0);
}

}  // namespace
}  // namespace findrect
