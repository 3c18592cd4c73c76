// SPDX-License-Identifier: Apache-2.0
// Small-region pruning.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "meanshift/ms_image_processor.h"
#include "ms_fixtures.h"

namespace findrect {
namespace {

using testing::MakeRegions;
using testing::PaintLabels;

// Takes the first latticeSize entries only, one per pixel, so a comparison with a full expected
// map does not depend on the buffer's length.
std::vector<int32_t> Labels(const msImageProcessor& ms) {
  return std::vector<int32_t>(ms.pixelLabel.begin(), ms.pixelLabel.begin() + ms.latticeSize);
}

TEST(AbsorbSmallRegionsTest, BelowTheMinimumIsAbsorbed) {
  struct Case {
    int32_t leftPixels;
    int32_t regions;
  };
  const Case cases[] = {{19, 1}, {20, 2}};
  for (const Case& c : cases) {
    // The right region keeps 25 pixels, above the minimum, so only the left one decides the
    // outcome. At 19 it is absorbed and at 20 it stays: the minimum itself is large enough.
    const int32_t w = c.leftPixels + 25;
    const auto labels = PaintLabels(w, 1, [&](int32_t x, int32_t) { return x < c.leftPixels ? 0 : 1; });
    auto ms = MakeRegions(w, 1, labels, {{10, 0, 0}, {90, 0, 0}});
    ms->AbsorbSmallRegions(20);
    EXPECT_EQ(ms->regionTotal, c.regions) << c.leftPixels;
  }
}

TEST(AbsorbSmallRegionsTest, NearestCentreWinsAndTiesGoToTheSmallerNumber) {
  // A 5-pixel region between two neighbours.
  struct Case {
    const char* name;
    float left, middle, right;
    int32_t joins;  // the old number of the region the middle one joins
  };
  const Case cases[] = {
      {"equal distances", 40, 50, 60, 0},
      {"right nearer", 40, 50, 55, 2},
      {"left nearer", 48, 50, 70, 0},
  };
  for (const Case& c : cases) {
    // The regions have 30, 5 and 30 pixels, so only the middle one is below 20 and has to choose.
    const auto labels = PaintLabels(65, 1, [](int32_t x, int32_t) { return x < 30 ? 0 : x < 35 ? 1 : 2; });
    auto ms = MakeRegions(65, 1, labels, {{c.left, 0, 0}, {c.middle, 0, 0}, {c.right, 0, 0}});
    ms->AbsorbSmallRegions(20);
    ASSERT_EQ(ms->regionTotal, 2) << c.name;
    // Numbers close up after the merge. If the middle joins the left, the result is region 0; if
    // it joins old region 2, the left keeps 0 and the merged region becomes 1.
    const int32_t expected = c.joins == 0 ? 0 : 1;
    EXPECT_EQ(ms->pixelLabel[32], expected) << c.name;
    EXPECT_EQ(ms->regionSize[expected], 35) << c.name;
  }
}

TEST(AbsorbSmallRegionsTest, NearestNotLargestNorLongestBorder) {
  // The small region (L* 50) has a five-pixel border with a big region
  // (L* 70) and a single pixel of border with a smaller one (L* 53).
  const auto labels = PaintLabels(30, 10, [](int32_t x, int32_t y) {
    if (x < 3 && y < 3) return 0;  // the small region, 9 pixels
    if ((x == 3 && y == 0) || (x >= 4 && x < 9 && y < 5)) return 1;  // 26 pixels
    return 2;
  });
  auto ms = MakeRegions(30, 10, labels, {{50, 0, 0}, {53, 0, 0}, {70, 0, 0}});
  ms->AbsorbSmallRegions(20);
  ASSERT_EQ(ms->regionTotal, 2);
  // Pixel 3 is the single bordering pixel of the L* 53 region and pixel 29 lies in the L* 70 one.
  // A distance of 3 beats one of 20 despite the shorter border.
  EXPECT_EQ(ms->pixelLabel[0], ms->pixelLabel[3]);
  EXPECT_NE(ms->pixelLabel[0], ms->pixelLabel[29]);
  EXPECT_EQ(ms->regionSize[0], 35);
}

TEST(AbsorbSmallRegionsTest, TwoSmallRegionsTakeEachOther) {
  // 4 rows of 5: three columns (12 pixels) and two (8), both below 20.
  const auto labels = PaintLabels(5, 4, [](int32_t x, int32_t) { return x < 3 ? 0 : 1; });
  auto ms = MakeRegions(5, 4, labels, {{40, 1, 2}, {60, 3, 4}});
  ms->AbsorbSmallRegions(20);
  ASSERT_EQ(ms->regionTotal, 1);
  // Each region picks the other, yet the pair must be fused once: 12 + 8 pixels, with none counted
  // twice.
  EXPECT_EQ(ms->regionSize[0], 20);
  EXPECT_EQ(Labels(*ms), std::vector<int32_t>(20, 0));
  EXPECT_FLOAT_EQ(ms->regionCentre[0], (12 * 40.0f + 8 * 60.0f) / 20);
  EXPECT_FLOAT_EQ(ms->regionCentre[1], (12 * 1.0f + 8 * 3.0f) / 20);
  EXPECT_FLOAT_EQ(ms->regionCentre[2], (12 * 2.0f + 8 * 4.0f) / 20);
}

TEST(AbsorbSmallRegionsTest, LoneRegionAndTinyMinimumChangeNothing) {
  auto lone = MakeRegions(3, 3, std::vector<int32_t>(9, 0), {{5, 5, 5}});
  lone->AbsorbSmallRegions(20);
  EXPECT_EQ(lone->regionTotal, 1);
  EXPECT_EQ(lone->regionSize[0], 9);

  const std::vector<int32_t> labels = {0, 1, 2, 3};
  // No region has fewer than one pixel, so a minimum of 1 absorbs nothing, and neither does zero
  // or a negative one.
  for (int32_t minimum : {1, 0, -5}) {
    auto ms = MakeRegions(4, 1, labels, {{10, 0, 0}, {20, 0, 0}, {30, 0, 0}, {40, 0, 0}});
    ms->AbsorbSmallRegions(minimum);
    EXPECT_EQ(ms->regionTotal, 4) << minimum;
    EXPECT_EQ(Labels(*ms), labels);
  }
}

TEST(AbsorbSmallRegionsTest, EveryRegionEndsAtLeastTheMinimum) {
  // Stripes of 1 to 6 pixels: absorption must cascade over several passes.
  const auto labels = PaintLabels(60, 3, [](int32_t x, int32_t) {
    int32_t start = 0;
    // Widths repeat 1 to 6, so a cycle takes 21 columns. The loop needs no end condition because
    // start grows until it passes x. Sixty columns hold 18 stripes, the last cut to 3 columns;
    // with 3 rows even the widest has 18 pixels, below the minimum.
    for (int32_t r = 0;; ++r) {
      const int32_t width = 1 + r % 6;
      if (x < start + width) return r;
      start += width;
    }
  });
  int32_t regions = 0;
  for (int32_t l : labels) regions = std::max(regions, l + 1);
  std::vector<std::vector<float>> centres;
  // Multiplying by 37 modulo 100 scatters the lightness (0, 37, 74, 11, ...), so the nearest
  // centre is not simply the next stripe.
  for (int32_t r = 0; r < regions; ++r) centres.push_back({static_cast<float>((r * 37) % 100), 0, 0});
  auto ms = MakeRegions(60, 3, labels, centres);
  ms->AbsorbSmallRegions(20);
  ASSERT_GE(ms->regionTotal, 1);
  int32_t total = 0;
  for (int32_t r = 0; r < ms->regionTotal; ++r) {
    EXPECT_GE(ms->regionSize[r], 20) << r;
    total += ms->regionSize[r];
  }
  // Absorbing moves pixels between regions but must lose none: 60 x 3 = 180.
  EXPECT_EQ(total, 180);
}

TEST(RegionDistanceTest, PlainSquaresWithoutTheBrightFactor) {
  auto ms = MakeRegions(2, 1, {0, 1}, {{90, 3, 0}, {83.5f, 0, 6.5f}});
  // The lightness differs by exactly one bandwidth and counts as 1 even though 90 is bright.
  // Unlike RegionsSimilar, this gives the same result in both directions.
  const float expected = 1.0f + (3 / 6.5f) * (3 / 6.5f) + 1.0f;
  EXPECT_FLOAT_EQ(ms->RegionDistance(0, 1), expected);
  EXPECT_FLOAT_EQ(ms->RegionDistance(1, 0), expected);
}

}  // namespace
}  // namespace findrect
