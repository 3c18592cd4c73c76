// SPDX-License-Identifier: Apache-2.0
#include "crop/crop_placement.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "crop/crop_shape.h"
#include "crop/locate_square_crop.h"
#include "crop/window_search.h"

namespace findrect {
namespace {

struct Map {
  int32_t width, height;
  std::vector<uint8_t> values;
  uint8_t& at(int32_t row, int32_t col) { return values[static_cast<size_t>(row) * width + col]; }
};

Map Blank(int32_t width, int32_t height) {
  return Map{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height, 0)};
}

// A map for a picture of the same size (shift 0).
PlacedCrop Place(const Map& map, int32_t ratioWidth, int32_t ratioHeight,
                 const std::vector<CropRect>& keep = {}) {
  const CropShape shape = CropShapeFor(map.width, map.height, 0, ratioWidth, ratioHeight);
  return PlaceCrop(map.values.data(), map.width, map.height, 0, map.width, map.height, shape, keep);
}

TEST(PlaceCropTest, SquareEqualsTheSquareSearchOnRandomMaps) {
  std::mt19937 rng(12);
  for (int trial = 0; trial < 400; ++trial) {
    const int32_t w = 1 + static_cast<int32_t>(rng() % 60);
    const int32_t h = 1 + static_cast<int32_t>(rng() % 60);
    const int32_t shift = static_cast<int32_t>(rng() % 4);
    Map map = Blank(w, h);
    // Sparse bright spots give many ties and near-ties; dense noise the rest.
    const bool sparse = trial % 2 == 0;
    for (uint8_t& v : map.values) v = static_cast<uint8_t>(sparse ? (rng() % 9 == 0 ? 255 : 0) : rng() % 256);
    int32_t x = 0, y = 0, side = 0, again = 0;
    FindCropWindow(map.values.data(), w, h, &x, &y, &side, &again);
    // The picture behind the map may have up to step - 1 more pixels per side.
    const int32_t step = 1 << shift;
    const int32_t pw = (w << shift) + static_cast<int32_t>(rng() % static_cast<uint32_t>(step));
    const int32_t ph = (h << shift) + static_cast<int32_t>(rng() % static_cast<uint32_t>(step));
    const CropShape shape = CropShapeFor(pw, ph, shift, 1, 1);
    const PlacedCrop placed = PlaceCrop(map.values.data(), w, h, shift, pw, ph, shape, {});
    const CropRect expected = pw == ph ? CropRect{0, 0, pw, pw}
                                       : CropRect{x << shift, y << shift, side << shift, again << shift};
    ASSERT_EQ(placed.rect.x, expected.x) << w << "x" << h << " shift " << shift;
    ASSERT_EQ(placed.rect.y, expected.y) << w << "x" << h << " shift " << shift;
    ASSERT_EQ(placed.rect.width, expected.width);
    ASSERT_EQ(placed.rect.height, expected.height);
  }
}

TEST(PlaceCropTest, WindowCentresOnTheMassAlongEitherAxis) {
  // 16:9 of 160 x 120 is 160 x 90 sliding down; 9:16 is 67 x 120 sliding across.
  Map map = Blank(160, 120);
  for (int32_t r = 95; r <= 105; ++r)
    for (int32_t c = 95; c <= 105; ++c) map.at(r, c) = 255;
  const PlacedCrop banner = Place(map, 16, 9);
  EXPECT_EQ(banner.rect.x, 0);
  EXPECT_EQ(banner.rect.width, 160);
  EXPECT_EQ(banner.rect.height, 90);
  EXPECT_EQ(banner.rect.y, 30);  // the far edge: the mass sits below the middle
  const PlacedCrop story = Place(map, 9, 16);
  EXPECT_EQ(story.rect.width, 67);
  EXPECT_EQ(story.rect.y, 0);
  // Column 100 at the window's centre, entry 33.
  EXPECT_EQ(story.rect.x, 100 - 33);
}

TEST(PlaceCropTest, ThinWindowStillSeesTheMap) {
  // 100:3 of 100 x 60 is 3 rows high: (3 >> 1) / 3 = 0 would rate nothing.
  Map map = Blank(100, 60);
  for (int32_t c = 0; c < 100; ++c) map.at(41, c) = 200;
  const PlacedCrop thin = Place(map, 100, 3);
  EXPECT_EQ(thin.rect.height, 3);
  EXPECT_EQ(thin.rect.y, 40);  // row 41 at the window's centre
}

TEST(PlaceCropTest, KeepRectanglesSteerAmongPositionsThatHoldThem) {
  Map map = Blank(200, 100);
  for (int32_t r = 0; r < 100; ++r) map.at(r, 30) = 255;  // saliency on the left
  EXPECT_EQ(Place(map, 1, 1).rect.x, 0);

  // A face on the right: the square must hold it, and among the positions
  // that do, the one nearest the saliency wins.
  const PlacedCrop right = Place(map, 1, 1, {{150, 10, 20, 20}});
  EXPECT_TRUE(right.kept);
  EXPECT_EQ(right.rect.x, 70);

  // Both held by one position only.
  const PlacedCrop both = Place(map, 1, 1, {{60, 0, 10, 10}, {150, 50, 10, 10}});
  EXPECT_TRUE(both.kept);
  EXPECT_EQ(both.rect.x, 60);
}

TEST(PlaceCropTest, KeepAtTheFarEdgeIsMetThoughTheSquareNeverRanksIt) {
  Map map = Blank(200, 100);
  for (int32_t r = 0; r < 100; ++r) map.at(r, 30) = 255;
  // Only the window touching the far edge holds column 199.
  const PlacedCrop edge = Place(map, 1, 1, {{199, 0, 1, 100}});
  EXPECT_TRUE(edge.kept);
  EXPECT_EQ(edge.rect.x, 100);
  EXPECT_EQ(edge.rect.width, 100);
}

TEST(PlaceCropTest, KeepAgainstTheFarEdgeBetweenSteps) {
  // 999 x 300 works at step 2 on a 499 x 150 map: the 400 x 300 crop of 4:3
  // slides by 2 up to 598, and the far edge (599) is a keep-only position.
  const int32_t shift = ReductionShift(999, 300);
  ASSERT_EQ(shift, 1);
  const Map map = Blank(499, 150);
  const CropShape shape = CropShapeFor(999, 300, shift, 4, 3);
  EXPECT_EQ(PlaceCrop(map.values.data(), 499, 150, shift, 999, 300, shape, {}).rect.x, 0);
  const PlacedCrop edge =
      PlaceCrop(map.values.data(), 499, 150, shift, 999, 300, shape, {{998, 0, 1, 1}});
  EXPECT_TRUE(edge.kept);
  EXPECT_EQ(edge.rect.x, 599);
  EXPECT_EQ(edge.rect.width, 400);
}

TEST(PlaceCropTest, UnmeetableKeepHoldsTheMostAndSaysSo) {
  Map map = Blank(200, 100);
  for (int32_t r = 0; r < 100; ++r) map.at(r, 170) = 255;
  // No square holds both: of those holding one (x = 0, or 30 .. 99), the one
  // nearest the saliency.
  const PlacedCrop apart = Place(map, 1, 1, {{0, 0, 10, 10}, {120, 0, 10, 10}});
  EXPECT_FALSE(apart.kept);
  EXPECT_EQ(apart.rect.x, 99);
  // Taller than any 2:1 crop (200 x 100 is its own ratio, so use 4:1): none
  // holds it, so the search is as without keep.
  const PlacedCrop tooTall = Place(map, 4, 1, {{150, 0, 10, 80}});
  EXPECT_FALSE(tooTall.kept);
  EXPECT_EQ(tooTall.rect.y, Place(map, 4, 1).rect.y);
  // Whole-picture crops hold every rectangle inside the picture.
  EXPECT_TRUE(Place(map, 2, 1, {{0, 0, 200, 100}}).kept);
}

}  // namespace
}  // namespace findrect
