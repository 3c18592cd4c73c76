// SPDX-License-Identifier: Apache-2.0
#include "crop/locate_square_crop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "findrect/findrect.h"

namespace findrect {
namespace {

using Pixels = std::vector<uint32_t>;

// Channels must lie in 0..255, as a larger value would spill into its neighbour. Argb(230, 20, 30)
// gives 0xFFE6141E.
uint32_t Argb(uint32_t r, uint32_t g, uint32_t b) { return 0xFF000000u | (r << 16) | (g << 8) | b; }

// A soft gradient with a few solid blocks: a picture the segmenter splits
// into a handful of regions, the same for a given seed.
Pixels MakePicture(int32_t width, int32_t height, uint32_t seed) {
  // Widening one factor makes the product a size_t, so large pictures do not overflow int32_t.
  // Both sides must be at least 1, because the lines below divide by them.
  Pixels p(static_cast<size_t>(width) * height);
  for (int32_t r = 0; r < height; ++r)
    for (int32_t c = 0; c < width; ++c)
      p[static_cast<size_t>(r) * width + c] = Argb(static_cast<uint32_t>(int64_t{c} * 200 / width),
                                                   static_cast<uint32_t>(int64_t{r} * 200 / height), 90);
  std::mt19937 rng(seed);
  for (int block = 0; block < 3; ++block) {
    // At least one pixel, so that a 5 x 3 picture, where 5 / 8 is 0, still gets its blocks.
    const int32_t bw = std::max(1, width / 8), bh = std::max(1, height / 8);
    // width - bw + 1 counts the positions at which the block fits. It is at least 1 because bw
    // never exceeds width, so the remainder is defined and the block stays inside the picture.
    const int32_t bx = static_cast<int32_t>(rng() % static_cast<uint32_t>(width - bw + 1));
    const int32_t by = static_cast<int32_t>(rng() % static_cast<uint32_t>(height - bh + 1));
    const uint32_t colour = Argb(rng() & 0xFF, rng() & 0xFF, rng() & 0xFF);
    for (int32_t r = by; r < by + bh; ++r)
      for (int32_t c = bx; c < bx + bw; ++c) p[static_cast<size_t>(r) * width + c] = colour;
  }
  return p;
}

// Starts from -9, a value no valid crop has, so an output left unwritten fails the comparison
// instead of passing as 0.
CropRect Locate(const Pixels& p, int32_t width, int32_t height) {
  CropRect crop{-9, -9, -9, -9};
  LocateSquareCrop(p.data(), width, height, &crop.x, &crop.y, &crop.width, &crop.height);
  return crop;
}

// Shared edges count as inside. A crop at x = 120 of width 100 still holds an object from 200 to
// 220, since both end at 220.
bool Contains(const CropRect& outer, const CropRect& inner) {
  return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width &&
         inner.y + inner.height <= outer.y + outer.height;
}

// Expected results for one picture size. positions is the difference of the two reduced sides, and
// side is the shorter reduced side times the step, so it can be less than the picture's shorter
// side.
struct ReductionCase {
  int32_t width, height;
  int32_t shift;
  int32_t reducedWidth, reducedHeight;
  int32_t positions;  // window positions along the long axis of the working picture
  int32_t side;       // of the crop, in full pixels
};

// Take 4032 x 3023: a shift of 3 would leave 504 columns, above 500, so the shift is 4. That gives
// 252 x 188, 252 - 188 = 64 positions and a side of 188 x 16 = 3008. For 1001 x 1000 both sides
// reduce to 500, so there are 0 positions although the picture is not square.
const ReductionCase kReductionCases[] = {
    {500, 300, 0, 500, 300, 200, 300},    {501, 300, 1, 250, 150, 100, 300},
    {640, 480, 1, 320, 240, 80, 480},     {1920, 1080, 2, 480, 270, 210, 1080},
    {1080, 1920, 2, 270, 480, 210, 1080}, {4000, 3000, 3, 500, 375, 125, 3000},
    {4032, 3024, 4, 252, 189, 63, 3024},  {4032, 3023, 4, 252, 188, 64, 3008},
    {1001, 1000, 1, 500, 500, 0, 1000},   {1002, 1000, 2, 250, 250, 0, 1000},
    {300, 500, 0, 300, 500, 200, 300},    {1001, 700, 1, 500, 350, 150, 700},
};

// GoogleTest finds this through the argument's namespace and prints the size in failure messages
// instead of the raw bytes of the struct.
void PrintTo(const ReductionCase& rc, std::ostream* os) { *os << rc.width << "x" << rc.height; }

class ReductionTest : public ::testing::TestWithParam<ReductionCase> {};

TEST_P(ReductionTest, ShiftAndCrop) {
  const ReductionCase& rc = GetParam();
  const int32_t k = ReductionShift(rc.width, rc.height);
  // Fatal, because the expectations below are all scaled by k and would only repeat the same
  // failure.
  ASSERT_EQ(k, rc.shift);
  EXPECT_EQ(rc.width >> k, rc.reducedWidth);
  EXPECT_EQ(rc.height >> k, rc.reducedHeight);

  const Pixels p = MakePicture(rc.width, rc.height, 7);
  const CropRect crop = Locate(p, rc.width, rc.height);
  EXPECT_EQ(crop.width, rc.side);
  EXPECT_EQ(crop.height, rc.side);
  // Window moves are whole steps. For 1920 x 1080 the step is 4 and there are 210 positions, so
  // the largest offset accepted is 209 x 4 = 836, although the picture has room for 840.
  const int32_t step = 1 << k;
  const bool landscape = rc.width > rc.height;
  const int32_t offset = landscape ? crop.x : crop.y;
  EXPECT_EQ(landscape ? crop.y : crop.x, 0);
  EXPECT_EQ(offset % step, 0) << "offset " << offset;
  EXPECT_GE(offset, 0);
  // The window touching the far edge is never tried: offsets stop at positions - 1.
  EXPECT_LE(offset, std::max(rc.positions - 1, 0) * step);
}

// Test names may hold only letters, digits and underscores and must be unique, so a size can
// appear only once in the table.
INSTANTIATE_TEST_SUITE_P(Sizes, ReductionTest, ::testing::ValuesIn(kReductionCases), [](const auto& info) {
  return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
});

TEST(LocateSquareCrop, SmallAndEmptyWorkingPictures) {
  struct Case {
    int32_t width, height;
    CropRect expected;
  };
  // 2000 x 3 is reduced with step 4, which leaves 3 >> 2 = 0 rows and so a crop of side 0. Sides
  // of 0 or less must also write zeros, not leave the -9 that Locate starts from.
  const Case cases[] = {
      {5, 3, {0, 0, 3, 3}},    {3, 5, {0, 0, 3, 3}},    {9, 5, {0, 0, 5, 5}},
      {2000, 3, {0, 0, 0, 0}}, {3, 2000, {0, 0, 0, 0}}, {1, 1, {0, 0, 1, 1}},
      {2, 1, {0, 0, 1, 1}},    {0, 5, {0, 0, 0, 0}},    {-4, 5, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    // The picture's right half is bright: a crop that followed content would move.
    Pixels p(static_cast<size_t>(std::max(c.width, 0)) * std::max(c.height, 0));
    // Of 5 columns, 3 and 4 are bright, since 3 x 2 >= 5 and 2 x 2 is not. For sizes without
    // pixels the loop does not run.
    for (size_t i = 0; i < p.size(); ++i)
      p[i] =
          (i % std::max(c.width, 1)) * 2 >= static_cast<size_t>(c.width) ? Argb(250, 250, 0) : Argb(5, 5, 60);
    const CropRect crop = Locate(p, c.width, c.height);
    EXPECT_EQ(crop.x, c.expected.x) << c.width << "x" << c.height;
    EXPECT_EQ(crop.y, c.expected.y) << c.width << "x" << c.height;
    EXPECT_EQ(crop.width, c.expected.width) << c.width << "x" << c.height;
    EXPECT_EQ(crop.height, c.expected.height) << c.width << "x" << c.height;
  }
}

TEST(LocateSquareCrop, SquarePictureReadsNoPixel) {
  const CropRect crop = Locate(Pixels{}, 1000, 1000);  // no pixel array at all
  EXPECT_EQ(crop.x, 0);
  EXPECT_EQ(crop.y, 0);
  EXPECT_EQ(crop.width, 1000);
  EXPECT_EQ(crop.height, 1000);
}

TEST(SampleBgrImage, TakesTopLeftOfEveryBlockBlueFirst) {
  struct Case {
    int32_t width, height, step;
  };
  // The cases cover sides that the step does not divide: 35 x 17 at step 4 gives 8 x 4 samples and
  // leaves over three columns and one row.
  const Case cases[] = {{1001, 700, 2}, {1000, 700, 2}, {7, 5, 1}, {35, 17, 4}};
  for (const Case& c : cases) {
    Pixels p(static_cast<size_t>(c.width) * c.height);
    // Every pixel carries its own index, and an alpha that must not leak.
    for (size_t i = 0; i < p.size(); ++i)
      p[i] = (static_cast<uint32_t>(i * 37) << 24) | static_cast<uint32_t>(i);
    const int32_t rw = c.width / c.step, rh = c.height / c.step;
    // The guard byte sits right behind the last row, where a loop running one pixel too far would
    // write first.
    std::vector<uint8_t> bgr(3 * static_cast<size_t>(rw) * rh + 1, 0xEE);  // one guard byte
    // The last argument is the distance between rows in bytes; here the rows are packed without
    // padding.
    SampleBgrImage(p.data(), c.width, c.step, bgr.data(), rw, rh, 3 * rw);
    for (int32_t r = 0; r < rh; ++r) {
      for (int32_t col = 0; col < rw; ++col) {
        // The index is below 2^24 in all cases, so the three colour bytes hold it whole. In the
        // 1001-wide case, row 1 and column 1 come from pixel 2 x 1001 + 2 = 2004, or 0x7D4, and
        // must read D4, 07, 00.
        const uint32_t source = static_cast<uint32_t>(r * c.step * c.width + col * c.step);
        const uint8_t* px = &bgr[static_cast<size_t>(r) * 3 * rw + 3 * col];
        ASSERT_EQ(px[0], source & 0xFF) << c.width << "x" << c.height << " at " << r << "," << col;
        ASSERT_EQ(px[1], (source >> 8) & 0xFF) << c.width << "x" << c.height << " at " << r << "," << col;
        ASSERT_EQ(px[2], (source >> 16) & 0xFF) << c.width << "x" << c.height << " at " << r << "," << col;
      }
    }
    EXPECT_EQ(bgr.back(), 0xEE) << "wrote past the BgrImage";
  }
}

// The locator sees only the top-left pixel of every step x step block: the
// crop and the whole analysis stay the same whatever the other pixels hold
// (here of a 1001 x 700 picture, whose column 1000 and odd rows and columns
// are never sampled).
TEST(LocateSquareCrop, ReadsOnlySampledPixels) {
  const int32_t width = 1001, height = 700;
  const Pixels a = MakePicture(width, height, 3);
  Pixels b = a;
  std::mt19937 rng(11);
  // Column 1000 needs its own test because it is even: 1001 / 2 gives 500 samples per row, the
  // last of them at column 998.
  for (int32_t r = 0; r < height; ++r)
    for (int32_t c = 0; c < width; ++c)
      if (r % 2 != 0 || c % 2 != 0 || c == 1000) b[static_cast<size_t>(r) * width + c] = rng();
  CropAnalysis ra, rb;
  ASSERT_TRUE(AnalyseSquareCrop(a.data(), width, height, {}, &ra));
  ASSERT_TRUE(AnalyseSquareCrop(b.data(), width, height, {}, &rb));
  // Comparing the planes and the map catches a stray read that changes the analysis but happens to
  // leave the crop where it was.
  EXPECT_EQ(ra.fusedMap, rb.fusedMap);
  EXPECT_EQ(ra.planes, rb.planes);
  EXPECT_EQ(ra.crop.x, rb.crop.x);
}

TEST(LocateSquareCrop, FollowsTheSalientObject) {
  struct Case {
    const char* name;
    int32_t width, height;
    CropRect object;
  };
  // In the first case the object spans columns 200 to 220 and the crop is 100 wide, so only
  // offsets from 120 to 200 contain it, and a crop left at 0 fails.
  const Case cases[] = {
      {"Landscape", 300, 100, {200, 40, 20, 20}},
      {"Portrait", 100, 300, {40, 200, 20, 20}},
      {"LandscapeReduced", 1200, 400, {160, 160, 80, 80}},
      {"PortraitReduced", 400, 1200, {160, 160, 80, 80}},
  };
  for (const Case& c : cases) {
    Pixels p(static_cast<size_t>(c.width) * c.height, Argb(120, 130, 125));
    for (int32_t r = c.object.y; r < c.object.y + c.object.height; ++r)
      for (int32_t col = c.object.x; col < c.object.x + c.object.width; ++col)
        p[static_cast<size_t>(r) * c.width + col] = Argb(230, 20, 30);
    const CropRect crop = Locate(p, c.width, c.height);
    EXPECT_TRUE(Contains(crop, c.object))
        << c.name << ": crop " << crop.x << "," << crop.y << " side " << crop.width;
    EXPECT_EQ(c.width > c.height ? crop.y : crop.x, 0) << c.name;
  }
}

TEST(LocateSquareCrop, BadBoostsAreRefused) {
  const int32_t width = 60, height = 40;
  const Pixels p = MakePicture(width, height, 5);
  // Limits are checked one past the edge: 51 + 10 = 61 exceeds 60 and 31 + 10 = 41 exceeds 40.
  // With two INT32_MAX terms a 32-bit sum would wrap to -2 and look as if it fitted, so the check
  // must not add in int32_t.
  const CropRect bad[] = {
      {-1, 0, 10, 10}, {0, -1, 10, 10}, {0, 0, 0, 10},
      {0, 0, 10, 0},   {51, 0, 10, 10}, {0, 31, 10, 10},
      {0, 0, 61, 10},  {0, 0, 10, 41},  {INT32_MAX, 0, INT32_MAX, 1},
      {0, 0, -5, -5},
  };
  for (const CropRect& b : bad) {
    CropRect crop{-9, -9, -9, -9};
    // The valid boost in front shows that one bad entry anywhere in the list refuses the whole
    // call.
    EXPECT_FALSE(LocateSquareCrop(p.data(), width, height, {CropRect{0, 0, 5, 5}, b}, &crop))
        << b.x << "," << b.y << " " << b.width << "x" << b.height;
    // A refused call must leave its output untouched, so the caller's earlier values survive; the
    // same holds for the analysis below.
    EXPECT_EQ(crop.x, -9);
    CropAnalysis analysis;
    analysis.regionCount = -9;
    EXPECT_FALSE(AnalyseSquareCrop(p.data(), width, height, {b}, &analysis));
    EXPECT_EQ(analysis.regionCount, -9);
  }
  CropRect crop{};
  // Touching the right and bottom edges is allowed, since 50 + 10 = 60 and 30 + 10 = 40, and so is
  // a boost that covers the whole picture.
  EXPECT_TRUE(LocateSquareCrop(p.data(), width, height, {CropRect{50, 30, 10, 10}}, &crop));
  EXPECT_TRUE(LocateSquareCrop(p.data(), width, height, {CropRect{0, 0, 60, 40}}, &crop));
}

TEST(LocateSquareCrop, BoostsPullTheCropOnAFlatPicture) {
  // A flat picture has no salient region: the prior alone decides.
  struct Case {
    const char* name;
    int32_t width, height;
    CropRect boost;
  };
  // In the first case the boost spans columns 300 to 340 and the crop is 100 wide, so it must
  // start between 240 and 300. The portrait case needs a row offset from 800 to 900, and 900 is
  // the last that fits.
  const Case cases[] = {
      {"Unreduced", 400, 100, {300, 0, 40, 100}},
      {"ReducedBy4", 2000, 1000, {1500, 0, 200, 1000}},
      {"TinyBoostKeepsOnePixel", 2000, 1000, {1600, 500, 2, 2}},  // 2 >> 2 is 0, kept at 1
      {"PortraitNearBottom", 300, 1200, {0, 1000, 300, 100}},
  };
  for (const Case& c : cases) {
    const Pixels p(static_cast<size_t>(c.width) * c.height, Argb(90, 90, 90));
    CropRect crop{};
    ASSERT_TRUE(LocateSquareCrop(p.data(), c.width, c.height, {c.boost}, &crop)) << c.name;
    EXPECT_TRUE(Contains(crop, c.boost)) << c.name << ": crop " << crop.x << "," << crop.y;
    EXPECT_EQ(crop.width, std::min(c.width, c.height)) << c.name;
    // The control run: without the boost the same picture gives offset 0, so the shift seen above
    // came from the boost.
    const CropRect plain = Locate(p, c.width, c.height);
    EXPECT_EQ(plain.x + plain.y, 0) << c.name << ": nothing salient, nothing boosted";
  }
}

TEST(LocateSquareCrop, AllEntriesAgreeWithoutBoosts) {
  // The sizes cover a reduced landscape and portrait, a tiny picture, one whose working picture
  // has no rows, and a square.
  const struct { int32_t width, height; } sizes[] = {{640, 480}, {333, 777}, {5, 3}, {2000, 3}, {250, 250}};
  for (const auto& s : sizes) {
    const Pixels p = MakePicture(s.width, s.height, 9);
    const CropRect plain = Locate(p, s.width, s.height);
    CropRect boosted{-9, -9, -9, -9};
    ASSERT_TRUE(LocateSquareCrop(p.data(), s.width, s.height, {}, &boosted));
    CropAnalysis analysis;
    ASSERT_TRUE(AnalyseSquareCrop(p.data(), s.width, s.height, {}, &analysis));
    for (const CropRect& other : {boosted, analysis.crop}) {
      EXPECT_EQ(other.x, plain.x) << s.width << "x" << s.height;
      EXPECT_EQ(other.y, plain.y) << s.width << "x" << s.height;
      EXPECT_EQ(other.width, plain.width) << s.width << "x" << s.height;
      EXPECT_EQ(other.height, plain.height) << s.width << "x" << s.height;
    }
  }
}

TEST(AnalyseSquareCrop, KeepsWhatTheSearchSaw) {
  struct Case {
    int32_t width, height;
    int32_t shift, workingWidth, workingHeight;
  };
  const Case cases[] = {{1920, 1080, 2, 480, 270}, {300, 300, 0, 300, 300}, {1001, 1001, 1, 500, 500}};
  for (const Case& c : cases) {
    const Pixels p = MakePicture(c.width, c.height, 21);
    CropAnalysis a;
    ASSERT_TRUE(AnalyseSquareCrop(p.data(), c.width, c.height, {}, &a));
    EXPECT_EQ(a.shift, c.shift);
    EXPECT_EQ(a.workingWidth, c.workingWidth);
    EXPECT_EQ(a.workingHeight, c.workingHeight);
    // The planes hold three values per working pixel, the map and the labels one each.
    const size_t n = static_cast<size_t>(c.workingWidth) * c.workingHeight;
    ASSERT_EQ(a.planes.size(), 3 * n);
    ASSERT_EQ(a.fusedMap.size(), n);
    ASSERT_EQ(a.segmentLabels.size(), n);
    ASSERT_GE(a.regionCount, 1);
    // Labels run from 1, so slot 0 stays unused and the vector needs one extra entry.
    std::vector<bool> seen(static_cast<size_t>(a.regionCount) + 1, false);
    for (int32_t label : a.segmentLabels) {
      // These must be fatal, because the label indexes seen two lines further down.
      ASSERT_GE(label, 1);
      ASSERT_LE(label, a.regionCount);
      seen[static_cast<size_t>(label)] = true;
    }
    // Finding every label at least once proves that the numbering has no gaps and regionCount is
    // not too high.
    for (int32_t label = 1; label <= a.regionCount; ++label) EXPECT_TRUE(seen[label]) << "label " << label;
    // For a byte, a remainder of 0 leaves just the two values 0 and 255.
    EXPECT_EQ(*std::max_element(a.fusedMap.begin(), a.fusedMap.end()) % 255, 0)
        << "stretched to 255 or all 0";
    if (c.width == c.height) {
      EXPECT_EQ(a.crop.x + a.crop.y, 0);
      // 1001 x 1001 must give 1001 and not 1000, the side rounded down to its step of 2: a square
      // picture is returned whole.
      EXPECT_EQ(a.crop.width, c.width);
    }
  }
}

TEST(AnalyseSquareCrop, EmptyWorkingPictureSkipsTheSaliencyStage) {
  const Pixels p(2000 * 3, Argb(1, 2, 3));
  CropAnalysis a;
  // Preset to -1 so that the 0 expected below can only come from the call itself.
  a.regionCount = -1;
  // An empty working picture is not an error: the call succeeds, reports the reduced size and
  // returns a crop of side 0.
  ASSERT_TRUE(AnalyseSquareCrop(p.data(), 2000, 3, {}, &a));
  EXPECT_EQ(a.shift, 2);
  EXPECT_EQ(a.workingWidth, 500);
  EXPECT_EQ(a.workingHeight, 0);
  EXPECT_EQ(a.regionCount, 0);
  EXPECT_TRUE(a.planes.empty());
  EXPECT_TRUE(a.fusedMap.empty());
  EXPECT_TRUE(a.segmentLabels.empty());
  EXPECT_EQ(a.crop.width, 0);
}

}  // namespace
}  // namespace findrect
