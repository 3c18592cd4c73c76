// SPDX-License-Identifier: Apache-2.0
#include "crop/window_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "findrect/findrect.h"

namespace findrect {
namespace {

struct WindowCase {
  const char* name;
  int32_t width;
  int32_t height;
  std::function<uint8_t(int32_t row, int32_t col)> value;
  CropRect expected;
};

// A profile laid out in row 0 (landscape) gives exact control over the terms.
std::function<uint8_t(int32_t, int32_t)> FirstRow(std::vector<uint8_t> profile) {
  return [profile](int32_t row, int32_t col) {
    return row == 0 && col < static_cast<int32_t>(profile.size()) ? profile[col] : uint8_t{0};
  };
}

const WindowCase kWindowCases[] = {
    {"SquareMap", 7, 7, [](int32_t r, int32_t c) { return uint8_t(r * 7 + c); }, {0, 0, 7, 7}},
    {"ZeroMapKeepsOffsetZero", 20, 10, [](int32_t, int32_t) { return uint8_t{0}; }, {0, 0, 10, 10}},
    {"LastColumnNeverScored", 8, 6, [](int32_t, int32_t c) { return uint8_t(c == 7 ? 255 : 0); },
     {0, 0, 6, 6}},
    // c = 1, half = 3: column 6 is j = 5 of window 1, 1530 / 3 = 510.
    {"ColumnSixPicksWindowOne", 8, 6, [](int32_t, int32_t c) { return uint8_t(c == 6 ? 255 : 0); },
     {1, 0, 6, 6}},
    {"EqualProfileTiesKeepLowest", 8, 6, FirstRow({1, 1, 1, 1, 1, 1, 1, 1}), {0, 0, 6, 6}},
    // Window 0 has terms .75, .67, .5, .67 (exact 2.58, truncated after each
    // term 0); window 1 has .5, .33, 1.0 (exact 1.83, truncated 1). Summing
    // first and truncating once would pick window 0.
    {"ScoreTruncatedAfterEveryTerm", 8, 6, FirstRow({3, 2, 1, 0, 0, 2, 0, 0}), {1, 0, 6, 6}},
    {"PortraitOffsetInY", 6, 8, [](int32_t r, int32_t) { return uint8_t(r == 6 ? 255 : 0); },
     {0, 1, 6, 6}},
    // S = 12, half = 6, c = 2: the window centred on column 30 wins.
    {"LandscapeCentresBrightColumn", 40, 12, [](int32_t, int32_t c) { return uint8_t(c == 30 ? 255 : 0); },
     {24, 0, 12, 12}},
    {"PortraitCentresBrightRow", 12, 40, [](int32_t r, int32_t) { return uint8_t(r == 30 ? 255 : 0); },
     {0, 24, 12, 12}},
    // c = 0: every term would be 0 / 0 at the centre; offset 0 whatever the map.
    {"ShortSideFiveKeepsOffsetZero", 9, 5, [](int32_t, int32_t c) { return uint8_t(c > 4 ? 255 : 0); },
     {0, 0, 5, 5}},
    {"FiveByThree", 5, 3, [](int32_t, int32_t c) { return uint8_t(c == 4 ? 255 : 0); }, {0, 0, 3, 3}},
    {"EmptyLandscape", 10, 0, [](int32_t, int32_t) { return uint8_t{9}; }, {0, 0, 0, 0}},
    {"EmptyPortrait", 0, 10, [](int32_t, int32_t) { return uint8_t{9}; }, {0, 0, 0, 0}},
};

void PrintTo(const WindowCase& wc, std::ostream* os) { *os << wc.name; }

class FindCropWindowTest : public ::testing::TestWithParam<WindowCase> {};

TEST_P(FindCropWindowTest, FindsExpectedWindow) {
  const WindowCase& wc = GetParam();
  std::vector<uint8_t> map(static_cast<size_t>(wc.width) * wc.height);
  for (int32_t r = 0; r < wc.height; ++r)
    for (int32_t c = 0; c < wc.width; ++c) map[static_cast<size_t>(r) * wc.width + c] = wc.value(r, c);
  // Poison the outputs: all four must be written.
  int32_t x = -7, y = -7, w = -7, h = -7;
  FindCropWindow(map.data(), wc.width, wc.height, &x, &y, &w, &h);
  EXPECT_EQ(x, wc.expected.x);
  EXPECT_EQ(y, wc.expected.y);
  EXPECT_EQ(w, wc.expected.width);
  EXPECT_EQ(h, wc.expected.height);
}

INSTANTIATE_TEST_SUITE_P(Maps, FindCropWindowTest, ::testing::ValuesIn(kWindowCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The last position tried is L - S - 1: content in the second last column of a
// 500-wide map is found there, at the window's edge.
TEST(FindCropWindow, LastPositionTriedIsLongMinusShortMinusOne) {
  const int32_t width = 500, height = 250;
  std::vector<uint8_t> map(static_cast<size_t>(width) * height, 0);
  for (int32_t r = 0; r < height; ++r) map[static_cast<size_t>(r) * width + width - 2] = 255;
  int32_t x = 0, y = 0, w = 0, h = 0;
  FindCropWindow(map.data(), width, height, &x, &y, &w, &h);
  EXPECT_EQ(x, width - height - 1);
  EXPECT_EQ(y, 0);
  EXPECT_EQ(w, height);
}

// The photo model's rule on maps where it differs from the seed's: the plain
// sum decides (not the centre weighting), equal sums go to the window that
// centres the mass, and the window against the far edge is ranked.
struct PhotoWindowCase {
  const char* name;
  int32_t width;
  int32_t height;
  std::function<uint8_t(int32_t row, int32_t col)> value;
  int32_t offset;  // x (landscape) or y (portrait)
};

const PhotoWindowCase kPhotoWindowCases[] = {
    {"LastColumnIsRanked", 8, 6, [](int32_t, int32_t c) { return uint8_t(c == 7 ? 255 : 0); }, 2},
    {"LastRowIsRanked", 6, 8, [](int32_t r, int32_t) { return uint8_t(r == 7 ? 255 : 0); }, 2},
    // S = 12: every window holding columns 28..32 sums alike; 24 centres them
    // (column 30 at j = half = 6).
    {"EqualSumsGoToTheCentredWindow", 40, 12, [](int32_t, int32_t c) { return uint8_t(c >= 28 && c < 33 ? 9 : 0); },
     24},
    // A faint wide band (8 columns of 20, sum 160 a row) outweighs one bright
    // column (100) that the centre weighting alone would pick.
    {"MassDecidesNotTheCentre", 30, 10,
     [](int32_t, int32_t c) { return uint8_t(c == 5 ? 100 : c >= 18 && c < 26 ? 20 : 0); }, 16},
    {"ZeroMapKeepsOffsetZero", 20, 10, [](int32_t, int32_t) { return uint8_t{0}; }, 0},
    {"SquareMap", 7, 7, [](int32_t r, int32_t c) { return uint8_t(r * 7 + c); }, 0},
};

void PrintTo(const PhotoWindowCase& wc, std::ostream* os) { *os << wc.name; }

class FindPhotoCropWindowTest : public ::testing::TestWithParam<PhotoWindowCase> {};

TEST_P(FindPhotoCropWindowTest, FindsExpectedWindow) {
  const PhotoWindowCase& wc = GetParam();
  std::vector<uint8_t> map(static_cast<size_t>(wc.width) * wc.height);
  for (int32_t r = 0; r < wc.height; ++r)
    for (int32_t c = 0; c < wc.width; ++c) map[static_cast<size_t>(r) * wc.width + c] = wc.value(r, c);
  int32_t x = -7, y = -7, w = -7, h = -7;
  FindPhotoCropWindow(map.data(), wc.width, wc.height, &x, &y, &w, &h);
  EXPECT_EQ(wc.width >= wc.height ? x : y, wc.offset);
  EXPECT_EQ(wc.width >= wc.height ? y : x, 0);
  EXPECT_EQ(w, std::min(wc.width, wc.height));
  EXPECT_EQ(h, std::min(wc.width, wc.height));
}

INSTANTIATE_TEST_SUITE_P(Maps, FindPhotoCropWindowTest, ::testing::ValuesIn(kPhotoWindowCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace findrect
