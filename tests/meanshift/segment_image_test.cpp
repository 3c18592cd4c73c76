// SPDX-License-Identifier: Apache-2.0
// The segmentation run and SegmentImage, the library's entry to it.
#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "meanshift/ms_image_processor.h"
#include "meanshift/segment_image.h"
#include "ms_fixtures.h"

namespace findrect {
namespace {

using testing::PaintBgr;

// The invariants of a fresh LabelMap: values 1 .. count, each at least
// minimum times, numbered in raster order of their first pixel.
void ExpectLabelMap(const std::vector<int32_t>& labels, int32_t count, int32_t minimum) {
  // A failed ASSERT leaves only this helper, not the calling test. Checking count first also keeps
  // a zero or negative result from sizing the table below.
  ASSERT_GE(count, 1);
  std::vector<int32_t> seen(count + 1, 0);
  int32_t nextNew = 1;
  for (size_t p = 0; p < labels.size(); ++p) {
    const int32_t v = labels[p];
    // The range must be checked before v is used as an index into seen.
    ASSERT_GE(v, 1) << "at " << p;
    ASSERT_LE(v, count) << "at " << p;
    if (seen[v] == 0) {
      // A label seen for the first time must be the next unused number: 1 1 2 1 3 passes, while 1
      // 3 fails at its second pixel.
      ASSERT_EQ(v, nextNew) << "first pixel of " << v << " out of raster order at " << p;
      ++nextNew;
    }
    ++seen[v];
  }
  for (int32_t v = 1; v <= count; ++v) EXPECT_GE(seen[v], minimum) << "label " << v;
}

TEST(SegmentImageTest, UniformPictureIsOneRegion) {
  const auto bgr = PaintBgr(40, 30, [](int32_t, int32_t, uint8_t* p) {
    p[0] = 30;
    p[1] = 160;
    p[2] = 220;
  });
  // The filler -7 is no valid label, so the comparison also shows that each entry was written.
  std::vector<int32_t> labels(1200, -7);
  EXPECT_EQ(SegmentImage(bgr.data(), 40, 30, labels.data()), 1);
  EXPECT_EQ(labels, std::vector<int32_t>(1200, 1));
}

TEST(SegmentImageTest, BlackAndWhitePairAbsorbEachOther) {
  const std::vector<uint8_t> bgr = {0, 0, 0, 255, 255, 255};
  std::vector<int32_t> labels(2, 0);
  // Black and white are too far apart to fuse as similar, but each is one pixel and pruning sets
  // no limit on distance. The lone region left may stay below the minimum, having no neighbour to
  // join.
  EXPECT_EQ(SegmentImage(bgr.data(), 2, 1, labels.data()), 1);
  EXPECT_EQ(labels, (std::vector<int32_t>{1, 1}));
}

TEST(SegmentImageTest, LabelMapInvariantsOnVariedPictures) {
  struct Case {
    const char* name;
    int32_t width, height;
    uint32_t seed;
  };
  // The tiny picture has exactly 20 pixels, so the minimum leaves room for one region only. The
  // row has no vertical neighbours at all.
  const Case cases[] = {
      {"noise", 37, 23, 1}, {"blocks", 64, 48, 2}, {"tall", 9, 60, 3}, {"tiny", 5, 4, 4},
      {"row", 120, 1, 5},
  };
  for (const Case& c : cases) {
    std::mt19937 rng(c.seed);
    std::uniform_int_distribution<int> byte(0, 255);
    std::vector<uint8_t> palette(3 * 6);
    for (auto& b : palette) b = static_cast<uint8_t>(byte(rng));
    const auto bgr = PaintBgr(c.width, c.height, [&](int32_t x, int32_t y, uint8_t* p) {
      // Blocks are 6 x 5 pixels, and each band of rows shifts the palette by three entries, so
      // vertical neighbours differ in index as horizontal ones do.
      const int block = (x / 6 + 3 * (y / 5)) % 6;
      for (int k = 0; k < 3; ++k) {
        // Only the noise case, picked by its seed, adds grain of -32 to 31. The sum can leave the
        // byte range, hence the clamp before the cast.
        const int v = palette[3 * block + k] + (c.seed == 1 ? byte(rng) / 4 - 32 : 0);
        p[k] = static_cast<uint8_t>(std::min(255, std::max(0, v)));
      }
    });
    std::vector<int32_t> labels(static_cast<size_t>(c.width) * c.height, 0);
    const int32_t count = SegmentImage(bgr.data(), c.width, c.height, labels.data());
    // Adds the case's name to failures reported from inside the helper.
    SCOPED_TRACE(c.name);
    ExpectLabelMap(labels, count, 20);
    EXPECT_EQ(labels[0], 1);
  }
}

TEST(SegmentImageTest, DistinctBlocksStaySeparate) {
  // Four quadrants of very different colours, each far above 20 pixels.
  const auto bgr = PaintBgr(30, 20, [](int32_t x, int32_t y, uint8_t* p) {
    // Quadrants are numbered 0 to 3 in raster order, so the expected label is q + 1. Each has 15 x
    // 10 = 150 pixels.
    const int q = (x >= 15) + 2 * (y >= 10);
    const uint8_t colours[4][3] = {{0, 0, 0}, {255, 255, 255}, {0, 0, 255}, {255, 0, 0}};
    for (int k = 0; k < 3; ++k) p[k] = colours[q][k];
  });
  std::vector<int32_t> labels(600, 0);
  ASSERT_EQ(SegmentImage(bgr.data(), 30, 20, labels.data()), 4);
  EXPECT_EQ(labels[0], 1);
  EXPECT_EQ(labels[29], 2);
  EXPECT_EQ(labels[30 * 19], 3);
  EXPECT_EQ(labels[599], 4);
}

TEST(SegmentImageTest, MissingBuffersAndInvalidSizes) {
  const std::vector<uint8_t> bgr(3 * 12, 100);
  std::vector<int32_t> labels(12, -7);
  // A missing buffer gives 0 and an invalid size -1. In both cases the labels must be left
  // untouched.
  EXPECT_EQ(SegmentImage(nullptr, 4, 3, labels.data()), 0);
  EXPECT_EQ(SegmentImage(bgr.data(), 4, 3, nullptr), 0);
  EXPECT_EQ(labels, std::vector<int32_t>(12, -7));
  struct Case {
    int32_t width, height;
  };
  // The last one would need a 12 GB picture: refused before any pixel is read.
  const Case invalid[] = {{0, 3}, {4, 0}, {-4, 3}, {-4, -3}, {65536, 65536}};
  // Width and height must be checked separately: -4 x -3 is a plausible 12 pixels, and 65536 x
  // 65536 wraps to 0 in 32 bits.
  for (const Case& c : invalid) {
    EXPECT_EQ(SegmentImage(bgr.data(), c.width, c.height, labels.data()), -1)
        << c.width << "x" << c.height;
    EXPECT_EQ(labels, std::vector<int32_t>(12, -7));
  }
}

TEST(SegmentTest, SpeedUpLevelsAgreeOnPlainPictures) {
  // Quadrants, the diagonal ones alike: they meet at a corner, which
  // 8-connected labelling joins.
  const auto bgr = PaintBgr(30, 20, [](int32_t x, int32_t y, uint8_t* p) {
    // Bright where both comparisons agree, dark where only one holds. Pixel 0 is bright, so the
    // bright pair gets label 1 and the dark pair 2.
    p[0] = p[1] = p[2] = (x < 12) != (y < 8) ? 20 : 230;
  });
  for (int32_t level : {0, 1, 2}) {
    msImageProcessor ms;
    // LoadImage takes the height before the width, the reverse of SegmentImage.
    ms.LoadImage(bgr.data(), ImageColour, 20, 30);
    ms.SetBasinThreshold(0.5f);
    ms.Segment(7, 20, level, 6.5f);
    ASSERT_EQ(ms.errorState, 0) << level;
    EXPECT_TRUE(ms.regionLinks.empty()) << level;  // released after pruning
    std::vector<int32_t> labels(600, 0);
    ASSERT_EQ(ms.CopyLabels(labels.data()), 2) << level;
    for (int32_t y = 0; y < 20; ++y) {
      for (int32_t x = 0; x < 30; ++x) {
        ASSERT_EQ(labels[y * 30 + x], (x < 12) != (y < 8) ? 2 : 1) << level << " at " << x << "," << y;
      }
    }
  }
}

TEST(SegmentTest, StopsWithoutKernelOrOnRejectedBandwidths) {
  std::vector<int32_t> labels(4, -7);
  msImageProcessor bare;
  // No picture was loaded, so there is no kernel. The run must end in the error state, and
  // CopyLabels then returns -1 without writing.
  bare.Segment(7, 20, 2, 6.5f);
  EXPECT_EQ(bare.errorState, 1);
  EXPECT_EQ(bare.CopyLabels(labels.data()), -1);
  EXPECT_EQ(labels, std::vector<int32_t>(4, -7));

  // Outputs exist but filtering stopped: nothing after the filter runs.
  const std::vector<uint8_t> bgr(3 * 4, 50);
  msImageProcessor zero;
  zero.LoadImage(bgr.data(), ImageColour, 2, 2);
  // A range bandwidth of zero is rejected although the picture itself is valid.
  zero.Segment(7, 20, 2, 0.0f);
  EXPECT_EQ(zero.errorState, 1);
  EXPECT_EQ(zero.regionTotal, 0);
  EXPECT_TRUE(zero.regionLinks.empty());
}

TEST(SegmentTest, FusingRunsUntilAPassFusesNothing) {
  // A ramp of stripes 3 L* apart: each pass fuses neighbours with the
  // centres of the pass before, so one region needs several passes.
  const int32_t w = 64, h = 24;
  const auto bgr = PaintBgr(w, h, [](int32_t x, int32_t, uint8_t* p) {
    // Eight stripes with grey values 60, 64, ... 88. Each covers 8 x 24 = 192 pixels, far above
    // the minimum of 20.
    p[0] = p[1] = p[2] = static_cast<uint8_t>(60 + 4 * (x / 8));
  });
  msImageProcessor ms;
  ms.LoadImage(bgr.data(), ImageColour, h, w);
  ms.SetBasinThreshold(0.5f);
  ms.Segment(7, 20, 2, 6.5f);
  ASSERT_EQ(ms.errorState, 0);
  std::vector<int32_t> labels(static_cast<size_t>(w) * h);
  const int32_t count = ms.CopyLabels(labels.data());
  ExpectLabelMap(labels, count, 20);
  // Regions are whole stripes: labels never change within a column.
  for (int32_t x = 0; x < w; ++x) {
    // Row 0 is the reference for its column, so a region boundary inside a stripe's height would
    // show up here.
    for (int32_t y = 1; y < h; ++y) EXPECT_EQ(labels[y * w + x], labels[x]) << x << "," << y;
  }
}

TEST(SegmentTest, MatchesItsStagesRunOneByOne) {
  // Segment carries each adjacency over from the pass before; the stages
  // called one by one build every adjacency from the labels. Blocks with
  // grain give hundreds of regions, several fusing passes and pruning.
  for (uint32_t seed : {3u, 8u}) {
    const int32_t w = 72, h = 54;
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> grain(-5, 5);
    const auto bgr = PaintBgr(w, h, [&](int32_t x, int32_t y, uint8_t* p) {
      // The base runs from 40 to 196. With the channel offset and grain, values stay within 35 ..
      // 219, so the cast cannot wrap.
      const int base = 40 + 13 * ((x / 5 + 2 * (y / 4)) % 13);
      for (int k = 0; k < 3; ++k) p[k] = static_cast<uint8_t>(base + 9 * k + grain(rng));
    });
    msImageProcessor whole;
    whole.LoadImage(bgr.data(), ImageColour, h, w);
    whole.SetBasinThreshold(0.5f);
    whole.Segment(7, 20, 2, 6.5f);
    ASSERT_EQ(whole.errorState, 0);

    msImageProcessor staged;
    staged.LoadImage(bgr.data(), ImageColour, h, w);
    staged.SetBasinThreshold(0.5f);
    // RunFilter also labels the filtered picture, so regionTotal can be read straight after it.
    staged.RunFilter(7, 2, 6.5f);
    const int32_t labelled = staged.regionTotal;
    staged.MergeSimilarRegions();
    int32_t before = staged.regionTotal;
    staged.MergeSimilarRegions();
    // The first two passes run unconditionally; later ones run only while the latest pass lowered
    // the count. With passes going from 2 to 10, this gives at most 11 passes.
    for (int passes = 2; passes < 11 && staged.regionTotal < before; ++passes) {
      before = staged.regionTotal;
      staged.MergeSimilarRegions();
    }
    const int32_t fused = staged.regionTotal;
    staged.AbsorbSmallRegions(20);
    staged.ReleaseAdjacency();
    ASSERT_EQ(staged.errorState, 0);

    // These two checks guard the picture, not the engine: without many regions to start from and
    // some left for pruning, the comparison would prove little.
    EXPECT_GT(labelled, 100) << seed;
    EXPECT_GT(fused, staged.regionTotal) << seed;
    ASSERT_EQ(whole.regionTotal, staged.regionTotal) << seed;
    // The comparison is exact, label for label. Carrying an adjacency over must fuse the same
    // regions and number them in the same way as rebuilding it.
    EXPECT_EQ(whole.pixelLabel, staged.pixelLabel) << seed;
    const size_t regions = static_cast<size_t>(whole.regionTotal);
    // Only the first regionTotal entries describe regions, so whatever lies beyond them is not
    // compared.
    EXPECT_EQ(std::vector<int32_t>(whole.regionSize.begin(), whole.regionSize.begin() + regions),
              std::vector<int32_t>(staged.regionSize.begin(), staged.regionSize.begin() + regions))
        << seed;
    // Three floats per region, compared without tolerance: both routes must arrive at identical
    // centres, not merely close ones.
    EXPECT_EQ(std::vector<float>(whole.regionCentre.begin(), whole.regionCentre.begin() + 3 * regions),
              std::vector<float>(staged.regionCentre.begin(), staged.regionCentre.begin() + 3 * regions))
        << seed;
  }
}

}  // namespace
}  // namespace findrect
