// SPDX-License-Identifier: Apache-2.0
#include "crop/crop_search.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace findrect {
namespace {

TEST(FocusPointTest, CentreOfTheMassInsideTheSquareWindow) {
  // 40 x 20 map of an 80 x 40 picture (step 2). Mass at columns 30..32 of
  // rows 4..6, and a weaker spot at column 2 that the window leaves out.
  std::vector<uint8_t> map(40 * 20, 0);
  for (int32_t r = 4; r <= 6; ++r)
    for (int32_t c = 30; c <= 32; ++c) map[static_cast<size_t>(r) * 40 + c] = 90;
  map[10 * 40 + 2] = 50;
  const FocusPoint f = ComputeFocusPoint(map.data(), 40, 20, 1, 80, 40);
  // Centre of working column 31 is (31 + 1/2) x 2 = 63; row 5 gives 11.
  EXPECT_EQ(f.x, 63);
  EXPECT_EQ(f.y, 11);
}

TEST(FocusPointTest, MasslessWindowsAndEmptyMapsGiveCentres) {
  std::vector<uint8_t> map(30 * 10, 0);
  // The square window of a flat map is at offset 0: its centre (5, 5).
  FocusPoint f = ComputeFocusPoint(map.data(), 30, 10, 0, 30, 10);
  EXPECT_EQ(f.x, 5);
  EXPECT_EQ(f.y, 5);
  // 2000 x 3 has no working rows: the picture's centre.
  f = ComputeFocusPoint(nullptr, 500, 0, 2, 2000, 3);
  EXPECT_EQ(f.x, 1000);
  EXPECT_EQ(f.y, 1);
  // A square picture is not searched: the whole map counts.
  std::vector<uint8_t> square(8 * 8, 0);
  square[7 * 8 + 7] = 255;
  f = ComputeFocusPoint(square.data(), 8, 8, 0, 8, 8);
  EXPECT_EQ(f.x, 7);
  EXPECT_EQ(f.y, 7);
}

// A window without mass gives its own centre, rounded as a window of even
// mass would be: the exact centre of the picture pixels it stands for,
// rounded down. Odd sides at a step above 1 tell that apart from rounding the
// working centre first (7 x 7 working pixels at step 2 cover pixels 0..13:
// the centre is 7.0, not 6).
TEST(FocusPointTest, MasslessWindowIsRoundedAsEvenMassIs) {
  struct Case {
    int32_t mapW, mapH, shift, width, height;
    FocusPoint expected;
  };
  const Case cases[] = {
      {15, 7, 1, 30, 14, {7, 7}},    // window 7 x 7 at offset 0
      {15, 7, 1, 31, 15, {7, 7}},    // the odd picture pixels beyond the grid change nothing
      {7, 15, 2, 28, 60, {14, 14}},  // upright, step 4
      {9, 5, 0, 9, 5, {2, 2}},       // step 1: the middle pixel of 5
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mapW << "x" << c.mapH << " << " << c.shift);
    const std::vector<uint8_t> empty(static_cast<size_t>(c.mapW * c.mapH), 0);
    const std::vector<uint8_t> even(empty.size(), 100);
    const FocusPoint massless = ComputeFocusPoint(empty.data(), c.mapW, c.mapH, c.shift, c.width, c.height);
    const FocusPoint uniform = ComputeFocusPoint(even.data(), c.mapW, c.mapH, c.shift, c.width, c.height);
    EXPECT_EQ(massless.x, c.expected.x);
    EXPECT_EQ(massless.y, c.expected.y);
    EXPECT_EQ(uniform.x, c.expected.x);
    EXPECT_EQ(uniform.y, c.expected.y);
  }
}

}  // namespace
}  // namespace findrect
