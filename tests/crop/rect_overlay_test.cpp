// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "findrect/findrect.h"

namespace findrect {
namespace {

// Opaque red in ARGB order, the value the tests take as the mark of a drawn pixel.
constexpr uint32_t kRed = 0xFFFF0000u;

// A background pixel that happened to equal kRed would count as drawn, so the expected rows rely
// on the fill holding none.
struct Picture {
  int32_t width, height;
  std::vector<uint32_t> pixels;  // exactly width x height: ASan sees any stray write
  // The width is widened to size_t before multiplying, and both sides must be non-negative, since
  // a negative one would turn into a huge count.
  Picture(int32_t w, int32_t h) : width(w), height(h), pixels(static_cast<size_t>(w) * h) {
    for (size_t i = 0; i < pixels.size(); ++i) {
      // Opaque colours that vary with the index, so a pixel overwritten with its neighbour's value
      // would show up as a change.
      pixels[i] = 0xFF000000u | static_cast<uint32_t>(i * 2654435761u >> 8);
    }
  }
  // Takes the row first, unlike the x, y order of the drawing call, and does not check bounds.
  uint32_t at(int32_t r, int32_t c) const { return pixels[static_cast<size_t>(r) * width + c]; }
};

// Rows (as strings, '#' red, '.' untouched) after drawing on a picture.
std::vector<std::string> Draw(int32_t width, int32_t height, int32_t x, int32_t y, int32_t w,
                              int32_t h) {
  Picture p(width, height);
  // Copied before drawing, as DrawSalientRect works in place.
  const Picture before = p;
  DrawSalientRect(p.pixels.data(), width, height, x, y, w, h);
  std::vector<std::string> rows;
  for (int32_t r = 0; r < height; ++r) {
    std::string row;
    for (int32_t c = 0; c < width; ++c) {
      const bool red = p.at(r, c) == kRed;
      // The row strings tell only red from not red, so a pixel spoilt with some other colour would
      // pass as '.' without this check.
      EXPECT_TRUE(red || p.at(r, c) == before.at(r, c)) << "pixel changed to another colour";
      row += red ? '#' : '.';
    }
    rows.push_back(row);
  }
  return rows;
}

TEST(DrawSalientRect, BorderInsideThePicture) {
  struct Case {
    const char* name;
    int32_t width, height, x, y, w, h;
    // One string per picture row from the top, one character per column.
    std::vector<std::string> expected;
  };
  // The border is two pixels thick on each side, so a 5 x 5 rectangle keeps 5 - 4 = 1 pixel in the
  // middle and a 4 x 4 one keeps none.
  const Case cases[] = {
      {"FiveByFiveKeepsOnlyCentre", 7, 7, 0, 0, 5, 5,
       {"#####..", "#####..", "##.##..", "#####..", "#####..", ".......", "......."}},
      {"TenBySixHas48Red", 14, 9, 2, 1, 10, 6,
       {"..............", "..##########..", "..##########..", "..##......##..", "..##......##..",
        "..##########..", "..##########..", "..............", ".............."}},
      {"FourByFourFilled", 6, 6, 1, 1, 4, 4,
       {"......", ".####.", ".####.", ".####.", ".####.", "......"}},
      {"WidthTwoFilled", 4, 7, 1, 1, 2, 6, {"....", ".##.", ".##.", ".##.", ".##.", ".##.", ".##."}},
      {"WidthThreeFilled", 5, 7, 1, 0, 3, 7,
       {".###.", ".###.", ".###.", ".###.", ".###.", ".###.", ".###."}},
      {"WholePicture", 6, 6, 0, 0, 6, 6, {"######", "######", "##..##", "##..##", "######", "######"}},
      {"WidthZeroHeightFour", 4, 6, 1, 1, 0, 4, {"....", "....", "....", "....", "....", "...."}},
      {"WidthZeroHeightTwo", 4, 6, 1, 1, 0, 2, {"....", "....", "....", "....", "....", "...."}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Draw(c.width, c.height, c.x, c.y, c.w, c.h), c.expected) << c.name;
  }
  // Counts the pixels apart from the pattern: 10 * 6 in the rectangle less the (10 - 4) * (6 - 4)
  // = 12 inside leaves 48.
  int red = 0;
  for (const std::string& row : Draw(14, 9, 2, 1, 10, 6)) {
    red += static_cast<int>(std::count(row.begin(), row.end(), '#'));
  }
  EXPECT_EQ(red, 48);
}

TEST(DrawSalientRect, RedStaysRedAndNothingElseChanges) {
  Picture p(8, 8);
  // The rectangle covers rows and columns 1 to 6, so its border takes 1, 2, 5 and 6 and its inside
  // is 3 and 4.
  p.pixels[2 * 8 + 2] = kRed;  // on the border
  p.pixels[4 * 8 + 4] = kRed;  // inside
  p.pixels[7 * 8 + 7] = kRed;  // outside
  DrawSalientRect(p.pixels.data(), 8, 8, 1, 1, 6, 6);
  EXPECT_EQ(p.at(2, 2), kRed);
  EXPECT_EQ(p.at(4, 4), kRed);
  EXPECT_EQ(p.at(7, 7), kRed);
  // An inside pixel that did not start red, showing that the red at (4, 4) is not the result of a
  // fill.
  EXPECT_NE(p.at(3, 3), kRed);
}

// Out of the limits the drawing is clipped: to the rectangle (a rectangle
// narrower than 2 or lower than 4 is filled) and to the picture (the part
// outside is not drawn and draws nothing elsewhere).
TEST(DrawSalientRect, ClipsToRectangleAndPicture) {
  struct Case {
    const char* name;
    int32_t x, y, w, h;
    std::vector<std::string> expected;  // 6 x 5 picture
  };
  // The border follows the rectangle's own edges, not the clipped ones. With x = -1 and w = 8 the
  // left border is columns -1 and 0 and the right one 5 and 6, so just columns 0 and 5 show. In
  // EndsPastIntMax x + w exceeds int32_t, while in HugeFromFarLeft INT_MIN + INT_MAX = -1, an end
  // still left of the picture.
  const Case cases[] = {
      {"OverRightAndBottomEdges", 3, 2, 10, 10, {"......", "......", "...###", "...###", "...##."}},
      {"OverLeftAndTopEdges", -3, -2, 6, 6, {".##...", ".##...", "###...", "###...", "......"}},
      {"CoversMoreThanPicture", -1, -1, 8, 7, {"######", "#....#", "#....#", "#....#", "######"}},
      {"LowerThanFourIsFilled", 1, 1, 4, 3, {"......", ".####.", ".####.", ".####.", "......"}},
      {"WidthOneIsFilled", 2, 0, 1, 5, {"..#...", "..#...", "..#...", "..#...", "..#..."}},
      {"WhollyRight", 6, 0, 3, 3, {"......", "......", "......", "......", "......"}},
      {"WhollyBelow", 0, 5, 3, 4, {"......", "......", "......", "......", "......"}},
      {"WhollyLeft", -4, 0, 4, 4, {"......", "......", "......", "......", "......"}},
      {"WhollyAbove", 0, -4, 4, 4, {"......", "......", "......", "......", "......"}},
      {"NegativeSize", 4, 4, -3, -3, {"......", "......", "......", "......", "......"}},
      {"EndsPastIntMax", INT_MAX - 1, 1, INT_MAX, 4, {"......", "......", "......", "......", "......"}},
      {"HugeFromOrigin", 0, 0, INT_MAX, INT_MAX, {"######", "######", "##....", "##....", "##...."}},
      {"HugeFromFarLeft", INT_MIN, INT_MIN, INT_MAX, INT_MAX,
       {"......", "......", "......", "......", "......"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Draw(6, 5, c.x, c.y, c.w, c.h), c.expected) << c.name;
  }
}

// The runs a caller writes without the pixels at hand (JNI) are exactly the
// pixels drawn in place, each once, top to bottom and left to right: every
// small rectangle about a 6 x 5 picture, the narrow ones whose side bands
// meet included.
TEST(DrawSalientRect, BorderSpansAreExactlyThePixelsDrawn) {
  for (int32_t x = -3; x <= 7; ++x) {
    for (int32_t y = -3; y <= 6; ++y) {
      for (int32_t w = -1; w <= 9; ++w) {
        for (int32_t h = -1; h <= 8; ++h) {
          const std::vector<std::string> drawn = Draw(6, 5, x, y, w, h);
          std::vector<std::string> covered(5, std::string(6, '.'));
          int64_t last = -1;  // row * 6 + column of the last pixel visited
          ForEachBorderSpan(6, 5, CropRect{x, y, w, h}, [&](const BorderSpan& s) {
            ASSERT_TRUE(s.row >= 0 && s.row < 5 && s.begin >= 0 && s.begin < s.end && s.end <= 6);
            ASSERT_GT(int64_t{s.row} * 6 + s.begin, last) << "out of order or twice";
            last = int64_t{s.row} * 6 + s.end - 1;
            for (int32_t c = s.begin; c < s.end; ++c) covered[static_cast<size_t>(s.row)][static_cast<size_t>(c)] = '#';
          });
          ASSERT_EQ(covered, drawn) << x << "," << y << "," << w << "," << h;
        }
      }
    }
  }
}

TEST(DrawSalientRect, NoPictureNoWrite) {
  DrawSalientRect(nullptr, 10, 10, 0, 0, 5, 5);  // must simply return
  // The buffer is real here, so any write made despite a zero or negative side would show in the
  // comparison with the copy.
  Picture p(4, 4);
  const Picture before = p;
  DrawSalientRect(p.pixels.data(), 0, 4, 0, 0, 4, 4);
  DrawSalientRect(p.pixels.data(), 4, 0, 0, 0, 4, 4);
  DrawSalientRect(p.pixels.data(), -4, 4, 0, 0, 4, 4);
  EXPECT_EQ(p.pixels, before.pixels);
}

}  // namespace
}  // namespace findrect
