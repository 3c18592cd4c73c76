// SPDX-License-Identifier: Apache-2.0
// Region labelling of the filtered features.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "meanshift/ms_image_processor.h"
#include "ms_fixtures.h"

namespace findrect {
namespace {

using testing::MakeSegmenter;

// Labels filtered features directly (one value per pixel unless dims says).
std::unique_ptr<msImageProcessor> Label(int32_t width, int32_t height,
                                        const std::vector<float>& features, int32_t dims = 1) {
  auto ms = MakeSegmenter(width, height, dims, features);
  ms->filteredImage.assign(features.begin(), features.end());
  ms->LabelRegions();
  return ms;
}

std::vector<int32_t> Labels(const msImageProcessor& ms) {
  return std::vector<int32_t>(ms.pixelLabel.begin(), ms.pixelLabel.begin() + ms.latticeSize);
}

TEST(LabelRegionsTest, UniformPictureIsOneRegion) {
  auto ms = Label(7, 5, std::vector<float>(7 * 5 * 3, 42.0f), 3);
  EXPECT_EQ(ms->regionTotal, 1);
  EXPECT_EQ(ms->regionSize[0], 35);
  EXPECT_EQ(Labels(*ms), std::vector<int32_t>(35, 0));
  EXPECT_EQ(ms->regionCentre[0], 42.0f);
  const int32_t w = 7;
  const int64_t expected[8] = {1, 1 - w, -w, -w - 1, -1, w - 1, w, w + 1};
  for (int k = 0; k < 8; ++k) EXPECT_EQ(ms->neighbourStep[k], expected[k]) << k;

  auto single = Label(1, 1, {3.0f});
  EXPECT_EQ(single->regionTotal, 1);
  EXPECT_EQ(single->regionSize[0], 1);
}

TEST(LabelRegionsTest, ToleranceIsExclusive) {
  struct Case {
    float a, b;
    int32_t regions;
  };
  const Case cases[] = {
      {0.0f, 0.1f, 2},
      {0.0f, 0.0999f, 1},
      {5.0f, 4.9001f, 1},
      {-0.04f, 0.05f, 1},
      {-0.05f, 0.05f, 2},  // 2 x 0.05f is 0.1f exactly
  };
  for (const Case& c : cases) {
    auto ms = Label(2, 1, {c.a, c.b});
    EXPECT_EQ(ms->regionTotal, c.regions) << c.a << " vs " << c.b;
  }
  // Every component must pass, not only the first.
  auto colour = Label(2, 1, {50, 0, 0, 50, 0, 0.2f}, 3);
  EXPECT_EQ(colour->regionTotal, 2);
}

TEST(LabelRegionsTest, DiagonalContactJoins) {
  // A checkerboard: each colour one region, pixel 0's colour first.
  std::vector<float> board;
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 5; ++x) board.push_back((x + y) % 2 ? 9.0f : 1.0f);
  }
  auto ms = Label(5, 4, board);
  EXPECT_EQ(ms->regionTotal, 2);
  for (int p = 0; p < 20; ++p) EXPECT_EQ(ms->pixelLabel[p], (p % 5 + p / 5) % 2) << p;
  EXPECT_EQ(ms->regionSize[0], 10);
  EXPECT_EQ(ms->regionCentre[1], 9.0f);
}

TEST(LabelRegionsTest, RegionsNeverWrapAroundRowEnds) {
  // Columns 0 and 2 hold the same value; only a wrap from one row end to the
  // next row start could join them.
  const std::vector<float> features = {
      1, 5, 1,  //
      1, 5, 1,  //
      1, 5, 1,  //
  };
  auto ms = Label(3, 3, features);
  EXPECT_EQ(ms->regionTotal, 3);
  EXPECT_EQ(Labels(*ms), (std::vector<int32_t>{0, 1, 2, 0, 1, 2, 0, 1, 2}));

  // The last pixel of a row and the first of the row above or below.
  const std::vector<float> corners = {
      5, 5, 1,  //
      1, 5, 5,  //
  };
  auto cornerMs = Label(3, 2, corners);
  EXPECT_EQ(cornerMs->regionTotal, 3);
  EXPECT_EQ(Labels(*cornerMs), (std::vector<int32_t>{0, 0, 1, 2, 0, 0}));
}

TEST(LabelRegionsTest, GradientUnderTheToleranceIsOneRegion) {
  std::vector<float> ramp;
  for (int x = 0; x < 12; ++x) ramp.push_back(0.05f * x);
  auto ms = Label(12, 1, ramp);
  EXPECT_EQ(ms->regionTotal, 1);
  EXPECT_EQ(ms->regionCentre[0], 0.0f);  // the first pixel's value, not a mean
}

TEST(LabelRegionsTest, NumbersFollowTheFirstPixelInRasterOrder) {
  // A small region first, a large one later, and a spiral that the flood
  // fill must follow around.
  const std::vector<float> features = {
      7, 1, 1, 1, 1, 1,  //
      1, 1, 3, 3, 3, 1,  //
      1, 3, 1, 1, 3, 1,  //
      1, 3, 1, 3, 3, 1,  //
      1, 1, 1, 1, 1, 1,  //
  };
  auto ms = Label(6, 5, features);
  EXPECT_EQ(ms->regionTotal, 3);
  EXPECT_EQ(ms->regionSize[0], 1);
  EXPECT_EQ(ms->regionSize[1], 21);
  EXPECT_EQ(ms->regionSize[2], 8);
  EXPECT_EQ(ms->regionCentre[0], 7.0f);
  EXPECT_EQ(ms->regionCentre[1], 1.0f);
  EXPECT_EQ(ms->regionCentre[2], 3.0f);
  int32_t total = 0;
  for (int32_t r = 0; r < ms->regionTotal; ++r) total += ms->regionSize[r];
  EXPECT_EQ(total, 30);
}

}  // namespace
}  // namespace findrect
