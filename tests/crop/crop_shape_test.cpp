// SPDX-License-Identifier: Apache-2.0
#include "crop/crop_shape.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "crop/crop_placement.h"
#include "crop/locate_square_crop.h"

namespace findrect {
namespace {

// Where the crop lands on a map with no saliency (offset 0) and on one whose
// only mass is the last column or row of the free axis (the far end).
struct ShapeCase {
  const char* name;
  int32_t width, height, ratioWidth, ratioHeight;
  int32_t cropWidth, cropHeight;  // 0 x 0: no crop of that shape
  bool slides, alongX;
  int32_t farOffset;  // offset chosen on the far-end map
};

const ShapeCase kShapeCases[] = {
    {"Banner4000x3000", 4000, 3000, 16, 9, 4000, 2250, true, false, 750},
    // The square keeps its rounding: 3023 rounded down to the step 16.
    {"SquareOf4032x3023", 4032, 3023, 1, 1, 3008, 3008, true, true, 0},
    // 4:3 of 4:3-ish: 4030.67 rounds down, leaving 2 pixels to slide.
    {"NearlyOwnRatio4032x3023", 4032, 3023, 4, 3, 4030, 3023, true, true, 2},
    // The last window is at 20 x 16 = 320; the far edge, 335, is only for keep rectangles.
    {"ThreeByTwoOf4032x3023", 4032, 3023, 3, 2, 4032, 2688, true, false, 320},
    {"OwnRatio", 4000, 3000, 4, 3, 4000, 3000, false, false, 0},
    {"OwnRatioUnreduced", 640, 480, 400, 300, 640, 480, false, false, 0},
    {"WidestOn4000x3000", 4000, 3000, 10000, 1, 0, 0, false, false, 0},
    {"TallestOn4000x3000", 4000, 3000, 1, 10000, 0, 0, false, false, 0},
    // Step 64 (k = 6): the map is 312 x 0, so nothing is rated.
    {"WidestFitsTwoRows", 20000, 3, 10000, 1, 20000, 2, true, false, 0},
    {"TallestOnOwnColumn", 1, 10000, 1, 10000, 1, 10000, false, false, 0},
    {"WidestOnOneRow", 10001, 1, 10000, 1, 10000, 1, true, true, 0},
    {"PrimeSides", 997, 499, 16, 9, 887, 499, true, true, 110},
    {"PrimePortrait", 499, 997, 9, 16, 499, 887, true, false, 110},
    // Long side just over 500: step 2.
    {"SquareJustOver500", 501, 500, 1, 1, 500, 500, true, true, 0},
    {"HalfJustOver500", 501, 500, 2, 1, 501, 250, true, false, 250},
    {"OnePixel", 1, 1, 3, 2, 0, 0, false, false, 0},
    {"OnePixelOwnRatio", 1, 1, 1, 1, 1, 1, false, false, 0},
    {"SquareOfOneByTwo", 1, 2, 1, 1, 1, 1, true, false, 0},
    {"TooThinOfTwoByOne", 2, 1, 1, 2, 0, 0, false, false, 0},
    {"TwoPixelSide", 2, 7, 1, 3, 2, 6, true, false, 1},
    // The square rounds 3 rows down to the step 4: nothing is left.
    {"SquareBelowStep", 2000, 3, 1, 1, 0, 0, false, false, 0},
    {"ThinOnStep64", 32000, 7, 4, 1, 28, 7, true, true, 0},
    {"EqualTermsAreSquare", 300, 200, 7, 7, 200, 200, true, true, 0},
};

void PrintTo(const ShapeCase& c, std::ostream* os) { *os << c.name; }

class CropShapeTest : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(CropShapeTest, SizeAxisAndFarOffset) {
  const ShapeCase& c = GetParam();
  const int32_t shift = ReductionShift(c.width, c.height);
  const CropShape shape = CropShapeFor(c.width, c.height, shift, c.ratioWidth, c.ratioHeight);
  EXPECT_EQ(shape.width, c.cropWidth);
  EXPECT_EQ(shape.height, c.cropHeight);
  EXPECT_EQ(shape.slides, c.slides);
  if (c.slides) {
    EXPECT_EQ(shape.alongX, c.alongX);
  }
  if (shape.width < 1) return;

  const int32_t mapW = c.width >> shift;
  const int32_t mapH = c.height >> shift;
  std::vector<uint8_t> zero(static_cast<size_t>(mapW) * static_cast<size_t>(mapH), 0);
  std::vector<uint8_t> far = zero;
  for (int32_t r = 0; r < mapH; ++r)
    for (int32_t col = 0; col < mapW; ++col)
      if (shape.alongX ? col == mapW - 1 : r == mapH - 1) far[static_cast<size_t>(r) * mapW + col] = 255;

  const PlacedCrop none = PlaceCrop(zero.data(), mapW, mapH, shift, c.width, c.height, shape, {});
  EXPECT_EQ(none.rect.x, 0);
  EXPECT_EQ(none.rect.y, 0);
  const PlacedCrop placed = PlaceCrop(far.data(), mapW, mapH, shift, c.width, c.height, shape, {});
  EXPECT_EQ(placed.rect.width, c.cropWidth);
  EXPECT_EQ(placed.rect.height, c.cropHeight);
  EXPECT_EQ(shape.alongX ? placed.rect.x : placed.rect.y, c.farOffset);
  EXPECT_EQ(shape.alongX ? placed.rect.y : placed.rect.x, 0);
  // Inside the picture, and on the step unless against the far edge.
  const int32_t offset = shape.alongX ? placed.rect.x : placed.rect.y;
  const int32_t farEdge = shape.alongX ? c.width - c.cropWidth : c.height - c.cropHeight;
  EXPECT_LE(offset, farEdge);
  EXPECT_TRUE(offset == farEdge || offset % (1 << shift) == 0) << offset;
  EXPECT_TRUE(placed.kept);
}

INSTANTIATE_TEST_SUITE_P(Awkward, CropShapeTest, ::testing::ValuesIn(kShapeCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace findrect
