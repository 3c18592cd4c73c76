// SPDX-License-Identifier: Apache-2.0
// Lattice searches, the three speed-up levels and the filter dispatch.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "meanshift/basin_grid.h"
#include "meanshift/ms_image_processor.h"
#include "ms_fixtures.h"

namespace findrect {
namespace {

using testing::MakeSegmenter;
using testing::PaintBgr;

// All thirty points share the range value 50, so only the spatial limits decide what counts. The
// bounds are asymmetric: around 10 the lower one includes the column exactly 7 away (3), while the
// upper one stops at 16, not 17.
TEST(SearchWindowTest, BoundsAndTheRejectedRim) {
  struct Case {
    double x;
    int32_t minX, maxX;
    double weight, sumX;
  };
  // h = 7 on a 30-point row: a neighbour at exactly 7 is inside the window
  // bounds but outside the kernel.
  const Case cases[] = {
      {10, 3, 16, 13, 130},          // columns 4 .. 16 count
      {0, 0, 6, 7, 21},              // 0 .. 6
      {29, 22, 29, 7, 182},          // 23 .. 29
      {10.5, 4, 17, 14, 147},        // 4 .. 17
  };
  auto ms = MakeSegmenter(30, 1, 1, std::vector<float>(30, 50.0f));
  for (const Case& c : cases) {
    double shift[3] = {0, 0, 0};
    const double point[3] = {c.x, 0, 50};
    // One object serves all the cases, and each expected weight is that of a single search, so the
    // sum starts again from zero.
    ms->weightSum = 0;
    ms->SearchUniform(shift, point);
    EXPECT_EQ(ms->windowMinX, c.minX) << c.x;
    EXPECT_EQ(ms->windowMaxX, c.maxX) << c.x;
    EXPECT_EQ(ms->windowMinY, 0);
    EXPECT_EQ(ms->windowMaxY, 0);
    EXPECT_EQ(ms->weightSum, c.weight) << c.x;
    // The search leaves sums, not means: columns 4 to 16 add up to 130, and dividing by the weight
    // 13 gives the mean 10.
    EXPECT_EQ(shift[0], c.sumX) << c.x;
    EXPECT_EQ(shift[2], 50 * c.weight) << c.x;
  }
}

// A weight of 2 means the neighbour was counted, 1 that only the point itself was. The value at
// the search point makes the choice: 85 rejects the darker 81 as well as 89, while 80 accepts 84
// although that neighbour is above 80.
TEST(SearchUniformTest, BrightPointsHalveTheLightnessReach) {
  struct Case {
    float own, other;
    double weight;
  };
  const Case cases[] = {
      {75, 79, 2},  // (4 / 6.5)^2 = 0.379
      {85, 89, 1},  // 4 x 0.379 = 1.515
      {85, 81, 1},
      {80, 84, 2},  // 80 itself is not bright
  };
  for (const Case& c : cases) {
    auto ms = MakeSegmenter(2, 1, 1, {c.own, c.other});
    double shift[3] = {0, 0, 0};
    const double point[3] = {0, 0, c.own};
    ms->weightSum = 0;
    ms->SearchUniform(shift, point);
    EXPECT_EQ(ms->weightSum, c.weight) << c.own << " vs " << c.other;
  }
}

// The pair 85 and 89, which the uniform search rejects, keeps a fractional weight here. The
// neighbour sits at column 1, so shift[0] is just its weight w; the point itself adds weight 1 but
// nothing to the column sum.
TEST(SearchWeightedTest, WeightsAreTableReadingsWithoutTheBrightFactor) {
  msImageProcessor ms;
  const std::vector<float> values = {85, 89};
  ms.SetLattice(values.data(), 1, 2, 1);
  const int32_t types[2] = {KernelUniform, KernelGaussian};
  const float widths[2] = {7.0f, 6.5f};
  const int32_t dims[2] = {2, 1};
  ms.SetKernel(types, widths, dims, 2);
  ASSERT_FALSE(ms.allUniform);
  double shift[3] = {0, 0, 0};
  const double point[3] = {0, 0, 85};
  ms.weightSum = 0;
  ms.SearchWeighted(shift, point);
  const double e = 4 / 6.5;
  // The table is read at the squared normalised distance, not at the distance itself.
  const double w = ms.TableWeight(1, e * e);
  EXPECT_DOUBLE_EQ(ms.weightSum, 1 + w);
  EXPECT_DOUBLE_EQ(shift[0], w * 1);
  EXPECT_DOUBLE_EQ(shift[2], 85 + 89 * w);
}

// Each side is the whole part of the extent in bandwidths plus 3: 500 / 7 = 71.4 gives 74 and 100
// / 6.5 = 15.4 gives 18. A cell index is the whole part plus 1, so L* 100 lands in layer 16 of 0
// to 17, which leaves a border layer at either end.
TEST(BucketGridTest, SidesAndCells) {
  const BucketGrid grid = BucketGrid::Make(500, 375, 7.0f, 0.0f, 100.0f / 6.5f);
  EXPECT_EQ(grid.nx, 74);
  EXPECT_EQ(grid.ny, 56);
  EXPECT_EQ(grid.nz, 18);
  EXPECT_EQ(grid.Cells(), 74 * 56 * 18);
  // Column 10, row 20, L* 50: cell (2, 3, 8).
  EXPECT_EQ(grid.Cell(10 / 7.0f, 20 / 7.0f, 50 / 6.5f), 2 + 74 * (3 + 56 * 8));
  // Float and double coordinates must choose the same cell, or a point filed with one type would
  // be looked up elsewhere with the other.
  EXPECT_EQ(grid.Cell(10 / 7.0, 20 / 7.0, 50 / 6.5), 2 + 74 * (3 + 56 * 8));
}

// A quotient such as 500 / 1e-30 = 5e32 fits no integer index, and converting it would be
// undefined behaviour. The grid has to refuse such sides before that conversion, with the
// exception a failed allocation would give.
TEST(BucketGridTest, UnindexableGridFailsAsAnAllocation) {
  EXPECT_THROW(BucketGrid::Make(500, 375, 7.0f, 0.0f, 1e30f), std::bad_alloc);
  EXPECT_THROW(BucketGrid::Make(500, 375, 7.0f, 0.0f, std::numeric_limits<float>::infinity()),
               std::bad_alloc);
  EXPECT_THROW(BucketGrid::Make(500, 375, 1e-30f, 0.0f, 1.0f), std::bad_alloc);
}

// Takes width before height, while LoadImage takes height first, hence the swapped arguments. It
// does not look at errorState, so callers have to.
std::unique_ptr<msImageProcessor> Loaded(const std::vector<uint8_t>& bgr, int32_t width,
                                         int32_t height, float threshold = 0.5f) {
  auto ms = std::make_unique<msImageProcessor>();
  ms->LoadImage(bgr.data(), ImageColour, height, width);
  ms->SetBasinThreshold(threshold);
  return ms;
}

TEST(FilterLevelsTest, UniformPictureKeepsItsColour) {
  const auto bgr = PaintBgr(24, 18, [](int32_t, int32_t, uint8_t* p) {
    p[0] = 40;
    p[1] = 120;
    p[2] = 200;
  });
  for (int32_t level : {0, 1, 2}) {
    auto ms = Loaded(bgr, 24, 18);
    ms->RunFilter(7, level, 6.5f);
    ASSERT_EQ(ms->errorState, 0) << level;
    // LoadImage set up a default kernel with both widths 1, so these values show that RunFilter
    // recorded its own arguments.
    EXPECT_EQ(ms->bandwidths[0], 7.0f);
    EXPECT_EQ(ms->bandwidths[1], 6.5f);
    // Level 0 averages equal values; levels 1 and 2 divide by sigmaR and
    // multiply back.
    const float tolerance = level == 0 ? 0.0f : 1e-4f;
    for (size_t i = 0; i < ms->pointModes.size(); ++i) {
      ASSERT_NEAR(ms->pointModes[i], ms->rangeData[i], tolerance) << level << " at " << i;
    }
    EXPECT_EQ(ms->filteredImage, ms->pointModes);
    EXPECT_EQ(ms->regionTotal, 1) << level;
    EXPECT_EQ(ms->regionSize[0], 24 * 18);
  }
}

// Black and white lie 100 apart in L*, over 15 range bandwidths, so no mean crosses the edge at
// column 8 even where the spatial window spans it. Labels follow scan order: the region of pixel 0
// gets label 0.
TEST(FilterLevelsTest, TwoColoursStayApart) {
  const int32_t w = 20, h = 10;
  const auto bgr = PaintBgr(w, h, [](int32_t x, int32_t, uint8_t* p) {
    p[0] = p[1] = p[2] = x < 8 ? 0 : 255;
  });
  for (int32_t level : {0, 1, 2}) {
    auto ms = Loaded(bgr, w, h);
    ms->RunFilter(7, level, 6.5f);
    ASSERT_EQ(ms->errorState, 0) << level;
    EXPECT_EQ(ms->regionTotal, 2) << level;
    for (int32_t y = 0; y < h; ++y) {
      for (int32_t x = 0; x < w; ++x) {
        const size_t p = static_cast<size_t>(y) * w + x;
        EXPECT_EQ(ms->pixelLabel[p], x < 8 ? 0 : 1) << level << " at " << x << "," << y;
        EXPECT_NEAR(ms->pointModes[3 * p], x < 8 ? 0.0f : 100.0f, 1e-3) << level;
      }
    }
    EXPECT_EQ(ms->regionSize[0], 8 * h);
    EXPECT_EQ(ms->regionSize[1], 12 * h);
  }
}

// A checkerboard of 9 x 7 blocks with a small offset per channel. Values stay between 90 - 6 = 84
// and 150 + 40 + 6 = 196, so the cast to a byte cannot wrap. The standard does not fix how
// uniform_int_distribution draws its numbers, so the picture may differ between libraries; tests
// should compare runs on it, not stored results.
std::vector<uint8_t> NoisyPicture(int32_t w, int32_t h, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> noise(-6, 6);
  return PaintBgr(w, h, [&](int32_t x, int32_t y, uint8_t* p) {
    const int base = (x / 9 + y / 7) % 2 ? 90 : 150;
    for (int k = 0; k < 3; ++k) p[k] = static_cast<uint8_t>(base + 20 * k + noise(rng));
  });
}

TEST(FilterLevelsTest, BucketSearchWithoutShortcutsMatchesThePlainFilter) {
  // With a threshold of 0 no point joins a path and no path jumps: level 2
  // is then the plain mean shift in normalised units, so its modes must
  // agree with level 0 up to the rounding of the normalisation.
  const int32_t w = 40, h = 30;
  const auto bgr = NoisyPicture(w, h, 7);
  auto plain = Loaded(bgr, w, h);
  plain->RunFilter(7, 0, 6.5f);
  auto fast = Loaded(bgr, w, h, 0.0f);
  fast->RunFilter(7, 2, 6.5f);
  // Checked before the comparison because two filters that both stopped early could leave equal
  // modes and pass it.
  ASSERT_EQ(plain->errorState, 0);
  ASSERT_EQ(fast->errorState, 0);
  for (size_t i = 0; i < plain->pointModes.size(); ++i) {
    ASSERT_NEAR(plain->pointModes[i], fast->pointModes[i], 1e-3) << "entry " << i;
  }
}

// Run 0 uses the scalar scan and run 1 the lanes under test, with everything else equal. The width
// 61 is odd, so a full row never divides evenly into lanes.
TEST(FilterLevelsTest, EveryLaneWidthMatchesTheScalarScanBitForBit) {
  // Bright and dark halves (the factor 4 above L* 80 and the plain test),
  // noise so that runs end at every lane, colour, grey and two range values
  // (read at run time), both levels, with and without point weights.
  const int32_t w = 61, h = 37;
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> noise(-9, 9);
  // The values run from 40 - 9 = 31 to 225 + 14 + 9 = 248, so the clamp leaves the noise
  // unflattened.
  const auto bgr = PaintBgr(w, h, [&](int32_t x, int32_t y, uint8_t* p) {
    const int base = x < w / 2 ? 225 : ((x / 6 + y / 5) % 3) * 50 + 40;
    for (int k = 0; k < 3; ++k) p[k] = static_cast<uint8_t>(std::clamp(base + 7 * k + noise(rng), 0, 255));
  });
  std::vector<float> grey, pairs;
  for (size_t i = 0; i < bgr.size(); i += 3) {
    grey.push_back(bgr[i + 1]);
    pairs.push_back(bgr[i]);
    pairs.push_back(bgr[i + 2]);
  }
  // Builds a new object on each call, so no modes or marks carry over from one run to the next.
  // Three dimensions go through the L*u*v* conversion; one and two take the raw bytes as features.
  const auto make = [&](int32_t dims) {
    return dims == 3 ? Loaded(bgr, w, h) : MakeSegmenter(w, h, dims, dims == 1 ? grey : pairs);
  };
  int compared = 0;
  for (const SimdLevel lanes : {SimdLevel::kSse2, SimdLevel::kAvx2, SimdLevel::kNeon}) {
    // Running a level the processor lacks would execute instructions it does not have.
    if (!SimdLevelAvailable(lanes)) continue;
    for (int32_t dims : {3, 1, 2}) {
      for (int32_t level : {1, 2}) {
        for (bool weighted : {false, true}) {
          SCOPED_TRACE(::testing::Message() << "lanes " << static_cast<int>(lanes) << ", " << dims
                                          << " dims, level " << level << ", weighted " << weighted);
          std::unique_ptr<msImageProcessor> runs[2];
          for (int k = 0; k < 2; ++k) {
            runs[k] = make(dims);
            if (weighted) {
              for (size_t p = 0; p < runs[k]->pointSuppression.size(); ++p) {
                // Set after the lattice is loaded, because SetLattice makes this map afresh with
                // zeros. The values cycle through 0 to 0.75 with period 7, which shares no factor
                // with 2, 4 or 8 lanes, so each lane meets all of them. Multiples of 0.125 are
                // exact in float.
                runs[k]->pointSuppression[p] = static_cast<float>(p % 7) * 0.125f;
              }
            }
            runs[k]->SetBasinThreshold(0.5f);
            runs[k]->simdLevel = k == 0 ? SimdLevel::kScalar : lanes;
            runs[k]->RunFilter(7, level, 6.5f);
            ASSERT_EQ(runs[k]->errorState, 0);
          }
          EXPECT_EQ(runs[0]->pointModes, runs[1]->pointModes);
          EXPECT_EQ(runs[0]->pixelLabel, runs[1]->pixelLabel);
          // Guards against an empty success: two runs that merged the whole picture into one
          // region would agree too.
          EXPECT_GT(runs[0]->regionTotal, 3);
          ++compared;
        }
      }
    }
  }
  // Without this, a machine that has none of the three levels would report a pass with nothing
  // compared.
  if (compared == 0) GTEST_SKIP() << "only the scalar scan here";
}

// Only L* is compared, since the index moves by three; the two chroma values may differ without
// failing this test.
TEST(FilterLevelsTest, FastLevelsStayCloseToThePlainFilter) {
  const int32_t w = 40, h = 30;
  const auto bgr = NoisyPicture(w, h, 11);
  auto plain = Loaded(bgr, w, h);
  plain->RunFilter(7, 0, 6.5f);
  for (int32_t level : {1, 2}) {
    auto fast = Loaded(bgr, w, h);
    fast->RunFilter(7, level, 6.5f);
    double worst = 0;
    for (size_t i = 0; i < plain->pointModes.size(); i += 3) {
      worst = std::max(worst, std::fabs(double(plain->pointModes[i]) - fast->pointModes[i]));
    }
    // A joined point takes the mode of a path that passed within half a
    // range bandwidth of it.
    EXPECT_LT(worst, 6.5) << level;
  }
}

// The greys 100 and 101 are less than 1 apart in L*, and the 5 x 5 corner lies within 4 columns
// and rows of pixel 0. Equality is exact because a joined point copies the mode of pixel 0's path;
// points that each ran their own path could differ in the last bits.
TEST(FilterLevelsTest, PointsNearTheFirstPathTakeItsMode) {
  // Slight noise keeps every neighbour well inside the join threshold.
  const int32_t w = 30, h = 20;
  const auto bgr = PaintBgr(w, h, [](int32_t x, int32_t y, uint8_t* p) {
    p[0] = p[1] = p[2] = static_cast<uint8_t>(100 + (x + y) % 2);
  });
  auto ms = Loaded(bgr, w, h);
  ms->RunFilter(7, 2, 6.5f);
  ASSERT_EQ(ms->errorState, 0);
  for (int32_t y = 0; y < 5; ++y) {
    for (int32_t x = 0; x < 5; ++x) {
      const size_t p = static_cast<size_t>(y) * w + x;
      for (int k = 0; k < 3; ++k) EXPECT_EQ(ms->pointModes[3 * p + k], ms->pointModes[k]);
    }
  }
}

// The two sides differ by at least 197 - 23 = 174 in each dimension, far beyond the range
// bandwidth. The offset k gives the dimensions different values, so swapping two of them would
// miss the tolerance.
TEST(FilterLevelsTest, EveryRangeDimensionAtEveryLevel) {
  // Grey (1), colour (3) and the general bucket search (2, 4).
  const int32_t w = 16, h = 9;
  for (int32_t dims : {1, 2, 3, 4}) {
    std::vector<float> features;
    for (int32_t y = 0; y < h; ++y) {
      for (int32_t x = 0; x < w; ++x) {
        for (int32_t k = 0; k < dims; ++k) features.push_back(x < 6 ? 20.0f + k : 200.0f - k);
      }
    }
    for (int32_t level : {0, 1, 2}) {
      auto ms = MakeSegmenter(w, h, dims, features);
      ms->SetBasinThreshold(0.5f);
      ms->RunFilter(7, level, 6.5f);
      ASSERT_EQ(ms->errorState, 0) << dims << " dims, level " << level;
      EXPECT_EQ(ms->regionTotal, 2) << dims << " dims, level " << level;
      for (size_t i = 0; i < features.size(); ++i) {
        ASSERT_NEAR(ms->pointModes[i], features[i], 1e-3) << dims << " dims, level " << level;
      }
    }
  }
}

// The recorded pair shows the order of the checks: the spatial width is stored and tested first,
// so a bad one leaves the range width at its default 1. A refused width is still stored, as -3 is.
TEST(RunFilterTest, RejectedBandwidthsStopBeforeLabelling) {
  struct Case {
    int32_t sigmaS;
    float sigmaR;
    float recordedS, recordedR;
  };
  const Case cases[] = {
      {0, 6.5f, 0.0f, 1.0f},
      {-3, 6.5f, -3.0f, 1.0f},
      {7, 0.0f, 7.0f, 0.0f},
      {7, -1.0f, 7.0f, -1.0f},
  };
  const auto bgr = PaintBgr(6, 5, [](int32_t, int32_t, uint8_t* p) { p[0] = p[1] = p[2] = 9; });
  for (const Case& c : cases) {
    for (int32_t level : {0, 1, 2}) {
      auto ms = Loaded(bgr, 6, 5);
      ms->RunFilter(c.sigmaS, level, c.sigmaR);
      EXPECT_EQ(ms->errorState, 1) << c.sigmaS << "/" << c.sigmaR << " level " << level;
      EXPECT_EQ(ms->bandwidths[0], c.recordedS);
      EXPECT_EQ(ms->bandwidths[1], c.recordedR);
      EXPECT_EQ(ms->regionTotal, 0);
      EXPECT_TRUE(ms->basinMarks.empty());
      EXPECT_EQ(ms->basinMemberCount, 0);
    }
  }
  // NaN compares false with everything, so a plain test for "zero or less" would let it through.
  auto nan = Loaded(bgr, 6, 5);
  nan->RunFilter(7, 2, std::nanf(""));
  EXPECT_EQ(nan->errorState, 1);
}

// The kernel is valid and only the lattice is missing. FilterPlain is called directly, so it has
// to notice this by itself, without help from RunFilter.
TEST(RunFilterTest, FilterWithoutLatticeReportsIt) {
  msImageProcessor ms;
  const int32_t types[2] = {KernelUniform, KernelUniform};
  const float widths[2] = {1.0f, 1.0f};
  const int32_t dims[2] = {2, 3};
  ms.SetKernel(types, widths, dims, 2);
  ms.FilterPlain(7.0f, 6.5f);
  EXPECT_EQ(ms.errorState, 1);
  EXPECT_EQ(ms.bandwidths[0], 1.0f);  // refused before the bandwidths are recorded
}

TEST(RunFilterTest, UnreadyObjectAllocatesNothing) {
  msImageProcessor ms;
  const std::vector<uint8_t> bgr(3 * 4, 0);
  ms.LoadImage(bgr.data(), ImageColour, 2, 2);
  const int32_t types[2] = {KernelUniform, KernelUniform};
  const float widths[2] = {1.0f, 1.0f};
  const int32_t dims[2] = {2, 2};  // two range values for a colour lattice
  // Replaces the default kernel that LoadImage made. Its dimensions add up to 4, while a colour
  // point has 2 + 3 = 5, and that mismatch has to be found before any output is allocated.
  ms.SetKernel(types, widths, dims, 2);
  ms.RunFilter(7, 2, 6.5f);
  EXPECT_EQ(ms.errorState, 1);
  EXPECT_FALSE(ms.outputsReady);
  EXPECT_TRUE(ms.pointModes.empty());
}

// An unknown level is not an error: the outputs are still allocated and labelled. The picture has
// six different greys, so a single region can only come from modes that no filter wrote.
TEST(RunFilterTest, UnknownLevelRunsNoFilter) {
  const auto bgr = PaintBgr(6, 5, [](int32_t x, int32_t, uint8_t* p) {
    p[0] = p[1] = p[2] = static_cast<uint8_t>(40 * x);
  });
  auto ms = Loaded(bgr, 6, 5);
  ms->RunFilter(7, 3, 6.5f);
  EXPECT_EQ(ms->errorState, 0);
  EXPECT_EQ(ms->bandwidths[0], 1.0f);  // no filter recorded its bandwidths
  EXPECT_EQ(ms->regionTotal, 1);       // the untouched (zeroed) modes form one region
}

TEST(FilterPlainTest, GreyLatticeOfOneValue) {
  auto ms = MakeSegmenter(12, 9, 1, std::vector<float>(12 * 9, 200.0f));
  // FilterPlain is called without RunFilter here, so the test itself sizes these two buffers, one
  // entry per point.
  ms->basinMarks.assign(12 * 9, 0);
  ms->basinMembers.assign(12 * 9, 0);
  ms->FilterPlain(7.0f, 6.5f);
  EXPECT_EQ(ms->errorState, 0);
  EXPECT_EQ(std::vector<float>(ms->pointModes.begin(), ms->pointModes.end()),
            std::vector<float>(12 * 9, 200.0f));
}

}  // namespace
}  // namespace findrect
