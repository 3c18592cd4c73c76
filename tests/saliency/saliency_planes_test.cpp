// SPDX-License-Identifier: Apache-2.0
#include "saliency/saliency_planes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "dense_merging.h"
#include "label_maps.h"
#include "meanshift/segment_image.h"
#include "saliency/colour_features.h"
#include "saliency/region_merging.h"
#include "saliency/saliency_levels.h"
#include "saliency/saliency_workspace.h"

namespace findrect {
namespace {

using test::LabelMap;
using test::Painted;

// A byte is the score's position in the range of the alive scores, times 255, with the fraction
// cut off: 0.5 gives 127.5 and so 127, and 0.999 gives 254.7 and so 254. In the all-negative case
// the range is -3 to 0, so -1 gives 2/3 of 255, which is 170.
TEST(QuantiseRegionScores, TruncatesOntoBytesOverAliveRegions) {
  struct Case {
    const char* name;
    std::vector<double> scores;
    // One flag per region. A region with flag 0 is left out of the range, as the 100.0 in the
    // second case shows, and its output byte is not written.
    std::vector<uint8_t> alive;
    std::vector<uint8_t> expected;  // 77: not written
  };
  const Case cases[] = {
      {"unit span", {0.0, 0.5, 1.0, 0.999, 0.3}, {1, 1, 1, 1, 0}, {0, 127, 255, 254, 77}},
      {"other span", {2.0, 4.0, 3.0, 100.0}, {1, 1, 1, 0}, {0, 255, 127, 77}},
      {"all equal", {0.25, 0.25, 9.0}, {1, 1, 0}, {0, 0, 77}},
      {"single alive", {0.0, 0.7}, {0, 1}, {77, 0}},
      // The largest starts from 0.
      {"all negative", {-3.0, -1.0}, {1, 1}, {0, 170}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes(c.scores.size(), 77);
    QuantiseRegionScores(c.scores.data(), c.alive.data(), static_cast<int32_t>(c.scores.size()),
                         bytes.data());
    EXPECT_EQ(bytes, c.expected);
  }
  // With a count of zero nothing may be written, even though the arrays hold usable data.
  std::vector<uint8_t> bytes(2, 77);
  const double scores[] = {0.0, 1.0};
  const uint8_t alive[] = {1, 1};
  QuantiseRegionScores(scores, alive, 0, bytes.data());
  EXPECT_EQ(bytes, (std::vector<uint8_t>{77, 77}));
}

// Each pixel takes the byte at its label minus one. A pixel whose region is not alive keeps its
// old value and prints one line, so the two pixels of label 2 give two lines in the second block.
TEST(PaintSaliencyPlane, PaintsRegionBytesAndReportsDeadRegions) {
  const std::vector<int32_t> labels = {1, 2, 3, 3, 2, 1};
  const uint8_t bytes[] = {10, 20, 30};
  {
    const uint8_t alive[] = {1, 1, 1};
    std::vector<uint8_t> plane(6, 0);
    // GoogleTest allows one stdout capture at a time, so each CaptureStdout needs its
    // GetCapturedStdout before the next one starts.
    testing::internal::CaptureStdout();
    PaintSaliencyPlane(plane.data(), labels.data(), alive, 3, 2, bytes);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(plane, (std::vector<uint8_t>{10, 20, 30, 30, 20, 10}));
  }
  {
    const uint8_t alive[] = {1, 0, 1};
    std::vector<uint8_t> plane(6, 99);
    testing::internal::CaptureStdout();
    PaintSaliencyPlane(plane.data(), labels.data(), alive, 3, 2, bytes);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "some pixel is not segmented!\nsome pixel is not segmented!\n");
    EXPECT_EQ(plane, (std::vector<uint8_t>{10, 99, 30, 30, 99, 10}));
  }
}

// Runs BuildSaliencyLevels on a copy of the map in a three-level label buffer,
// with the planes prefilled with fill; checks that nothing is printed.
std::vector<uint8_t> Levels(const LabelMap& map, const FeatureMap& features, int32_t regionCount,
                            uint8_t fill = 0xA5) {
  const size_t n = map.labels.size();
  // Only the first third of the buffer receives the map. The other two levels start at 0, which is
  // not a valid label.
  std::vector<int32_t> labels(3 * n, 0);
  std::copy(map.labels.begin(), map.labels.end(), labels.begin());
  std::vector<uint8_t> planes(3 * n, fill);
  testing::internal::CaptureStdout();
  BuildSaliencyLevels(features.data(), labels.data(), map.width, map.height, regionCount,
                      planes.data());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  return planes;
}

uint8_t PlaneAt(const std::vector<uint8_t>& planes, const LabelMap& map, int32_t level, int32_t x,
                int32_t y) {
  // The planes lie one after another, each row by row. In a 60 x 50 map, level 1 at (20, 2) is at
  // 1 * 3000 + 2 * 60 + 20 = 3140.
  return planes[level * map.labels.size() + static_cast<size_t>(y) * map.width + x];
}

// A lone region has nothing to contrast with, so its score range is empty and all three planes
// must come out as 0 rather than as the prefill.
TEST(BuildSaliencyLevels, SingleRegionGivesZeroPlanes) {
  const LabelMap map = Painted(30, 20, [](int32_t, int32_t) { return 1; });
  const FeatureMap features = test::FeaturesOf(map, {{40, 10, -5}});
  EXPECT_EQ(Levels(map, features, 1), std::vector<uint8_t>(3 * 600, 0));
}

TEST(BuildSaliencyLevels, SmallerOfTwoFitRegionsIsPaintedFull) {
  // The smaller region, 1000 pixels against 2000, carries the higher label, so the expected 255
  // follows from size and not from label order.
  const LabelMap map = Painted(60, 50, [](int32_t x, int32_t) { return x < 20 ? 2 : 1; });
  const FeatureMap features = test::FeaturesOf(map, {{20, 0, 0}, {80, 40, -40}});
  const std::vector<uint8_t> planes = Levels(map, features, 2);
  for (int32_t level = 0; level < 3; ++level) {
    for (int32_t y = 0; y < map.height; ++y) {
      for (int32_t x = 0; x < map.width; ++x) {
        ASSERT_EQ(PlaneAt(planes, map, level, x, y), x < 20 ? 255 : 0) << level << " " << x << " " << y;
      }
    }
  }
}

TEST(BuildSaliencyLevels, RegionAbsorbedAtLevelOneTakesTheAbsorbersByte) {
  // Background 1, a 7 x 7 square 2 (fit at 5, not at 13) and a 23 x 23
  // square 3 (fit at every side).
  const LabelMap map = Painted(40, 40, [](int32_t x, int32_t y) {
    if (x >= 2 && x <= 8 && y >= 2 && y <= 8) return 2;
    if (x >= 15 && x <= 37 && y >= 15 && y <= 37) return 3;
    return 1;
  });
  const FeatureMap features = test::FeaturesOf(map, {{50, 0, 0}, {90, 100, 100}, {10, -50, 60}});
  const std::vector<uint8_t> planes = Levels(map, features, 3);
  // Pixel (5, 5) lies in square 2 and (0, 30) in the background. They must differ at level 0,
  // where the square is still a region of its own; otherwise the equality checked at the later
  // levels would prove nothing.
  const uint8_t square0 = PlaneAt(planes, map, 0, 5, 5);
  const uint8_t background0 = PlaneAt(planes, map, 0, 0, 30);
  EXPECT_NE(square0, background0);
  for (int32_t level = 1; level < 3; ++level) {
    SCOPED_TRACE(level);
    const uint8_t background = PlaneAt(planes, map, level, 0, 30);
    for (int32_t y = 0; y < 40; ++y) {
      for (int32_t x = 0; x < 40; ++x) {
        // What remains after skipping square 3 is the background and the former square 2, and both
        // must now show a single byte.
        if (map.at(x, y) == 3) continue;
        ASSERT_EQ(PlaneAt(planes, map, level, x, y), background) << x << " " << y;
      }
    }
    // Two regions left: one of them 255, the other 0.
    EXPECT_EQ(std::max(background, PlaneAt(planes, map, level, 20, 20)), 255);
    EXPECT_EQ(std::min(background, PlaneAt(planes, map, level, 20, 20)), 0);
  }
}

// The same input is run over planes prefilled with 0x00 and with 0xFF. A byte that is never
// written would keep its prefill and differ between the two results.
TEST(BuildSaliencyLevels, EveryPlaneByteIsWritten) {
  std::mt19937 rng(42);
  for (int trial = 0; trial < 4; ++trial) {
    int32_t regionCount = 0;
    const LabelMap map = test::RandomCells(70 + 10 * trial, 50, 4 + 4 * trial, rng, regionCount);
    const FeatureMap features = test::RandomFeaturesOf(map, regionCount, rng);
    EXPECT_EQ(Levels(map, features, regionCount, 0x00), Levels(map, features, regionCount, 0xFF));
  }
}

TEST(BuildSaliencyLevels, LabelsOutsideTheContractGiveZeroPlanes) {
  const LabelMap good = Painted(12, 8, [](int32_t x, int32_t) { return x < 6 ? 1 : 2; });
  const FeatureMap features = test::FeaturesOf(good, {{20, 0, 0}, {80, 0, 0}});
  struct Case {
    const char* name;
    int32_t regionCount;
    int32_t x, y, label;  // one pixel changed
  };
  // The first two cases leave the map as it is, since pixel (0, 0) already has label 1, and vary
  // only the region count. The others put a single label outside 1 to regionCount, which must be
  // enough to zero all three planes.
  const Case cases[] = {
      {"no region", 0, 0, 0, 1},
      {"failed segmentation", -1, 0, 0, 1},
      {"label zero", 2, 3, 4, 0},
      {"negative label", 2, 11, 7, -5},
      {"label above the count", 2, 0, 0, 3},
      {"huge label", 2, 5, 5, 2147483647},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LabelMap map = good;
    map.at(c.x, c.y) = c.label;
    EXPECT_EQ(Levels(map, features, c.regionCount, 0xEE), std::vector<uint8_t>(3 * 96, 0));
  }
}

// Unlike bad labels, which give zeroed planes, a null array must leave the planes untouched, so
// the prefill 0xEE has to survive. The buffers of 48 hold three levels of 16 pixels.
TEST(BuildSaliencyLevels, MissingArraysWriteNothing) {
  const LabelMap map = Painted(4, 4, [](int32_t x, int32_t) { return x < 2 ? 1 : 2; });
  const FeatureMap features = test::FeaturesOf(map, {{20, 0, 0}, {80, 0, 0}});
  std::vector<int32_t> labels(48, 1);
  std::vector<uint8_t> planes(48, 0xEE);
  BuildSaliencyLevels(nullptr, labels.data(), 4, 4, 2, planes.data());
  BuildSaliencyLevels(features.data(), nullptr, 4, 4, 2, planes.data());
  BuildSaliencyLevels(features.data(), labels.data(), 4, 4, 2, nullptr);
  EXPECT_EQ(planes, std::vector<uint8_t>(48, 0xEE));
}

// --- Through the segmenter.

std::vector<uint8_t> Picture(int32_t width, int32_t height,
                             const std::function<std::array<uint8_t, 3>(int32_t, int32_t)>& bgr) {
  // Pixels are three bytes each, packed row by row without padding. The callback runs exactly once
  // per pixel in that order, which a callback that draws random numbers, as in Blobs, depends on.
  std::vector<uint8_t> pixels;
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      const auto c = bgr(x, y);
      pixels.insert(pixels.end(), c.begin(), c.end());
    }
  }
  return pixels;
}

// The outcome of one traced run: the returned region count, the three planes, the labels the
// segmenter gave before any merging, and whatever was printed.
struct Traced {
  int32_t regionCount;
  std::vector<uint8_t> planes;
  std::vector<int32_t> segmentLabels;
  std::string printed;
};

Traced Trace(const std::vector<uint8_t>& pixels, int32_t width, int32_t height,
             uint8_t fill = 0xA5) {
  const size_t n = static_cast<size_t>(width) * height;
  // The labels start at -9, which is no valid label, so a pixel the segmenter left out shows up in
  // the comparisons.
  Traced out{0, std::vector<uint8_t>(3 * n, fill), std::vector<int32_t>(n, -9), {}};
  // The input is copied so that the run can be checked not to have modified the picture.
  const std::vector<uint8_t> before = pixels;
  testing::internal::CaptureStdout();
  out.regionCount = ComputeSaliencyPlanesTraced(pixels.data(), width, height, out.planes.data(),
                                                out.segmentLabels.data());
  out.printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(pixels, before);
  return out;
}

TEST(ComputeSaliencyPlanes, UniformPictureGivesZeroPlanes) {
  const auto pixels = Picture(40, 30, [](int32_t, int32_t) { return std::array<uint8_t, 3>{90, 140, 200}; });
  const Traced out = Trace(pixels, 40, 30);
  EXPECT_EQ(out.regionCount, 1);
  EXPECT_EQ(out.segmentLabels, std::vector<int32_t>(1200, 1));
  EXPECT_EQ(out.planes, std::vector<uint8_t>(3 * 1200, 0));
  EXPECT_EQ(out.printed, "");

  // The plain entry point must give the same planes as the traced one.
  std::vector<uint8_t> planes(3 * 1200, 0xA5);
  ComputeSaliencyPlanes(pixels.data(), 40, 30, planes.data());
  EXPECT_EQ(planes, out.planes);
}

TEST(ComputeSaliencyPlanes, SmallerOfTwoFlatRegionsIsPaintedFull) {
  const auto pixels = Picture(80, 60, [](int32_t x, int32_t) {
    return x < 25 ? std::array<uint8_t, 3>{20, 30, 220} : std::array<uint8_t, 3>{200, 120, 10};
  });
  const Traced out = Trace(pixels, 80, 60);
  // The assertion stops the test here if the segmenter found another number of regions, since the
  // per-pixel values below hold only for two.
  ASSERT_EQ(out.regionCount, 2);
  EXPECT_EQ(out.printed, "");
  for (int32_t level = 0; level < 3; ++level) {
    for (int32_t y = 0; y < 60; ++y) {
      for (int32_t x = 0; x < 80; ++x) {
        // One plane has 80 * 60 = 4800 bytes. The left region has 1500 pixels against 3300 and is
        // painted 255, at every level.
        ASSERT_EQ(out.planes[level * 4800 + y * 80 + x], x < 25 ? 255 : 0) << level << " " << x;
        ASSERT_EQ(out.segmentLabels[y * 80 + x], x < 25 ? 1 : 2);
      }
    }
  }
}

// Draws 25 discs of radius 2 to 16 in random colours on a grey ground and adds noise of up to 3
// per channel. The generator is seeded from the argument, so the same size and seed give the same
// picture again.
std::vector<uint8_t> Blobs(int32_t width, int32_t height, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int32_t> any(0, 255);
  std::uniform_int_distribution<int32_t> noise(-3, 3);
  struct Blob {
    int32_t x, y, r;
    std::array<uint8_t, 3> c;
  };
  std::vector<Blob> blobs;
  for (int i = 0; i < 25; ++i) {
    blobs.push_back({any(rng) % width, any(rng) % height, 2 + any(rng) % 15,
                     {uint8_t(any(rng)), uint8_t(any(rng)), uint8_t(any(rng))}});
  }
  return Picture(width, height, [&](int32_t x, int32_t y) {
    std::array<uint8_t, 3> c{120, 120, 120};
    for (const Blob& b : blobs) {
      // The loop does not stop at the first hit, so where discs overlap the last one in the list
      // is seen.
      if ((x - b.x) * (x - b.x) + (y - b.y) * (y - b.y) <= b.r * b.r) c = b.c;
    }
    // The sum is clamped as an int before it is narrowed. Without that, 254 + 3 = 257 would wrap
    // round to 1 and turn slight noise into a strong speck.
    for (auto& v : c) v = uint8_t(std::clamp(v + noise(rng), 0, 255));
    return c;
  });
}

TEST(ComputeSaliencyPlanes, EveryByteWrittenAndLabelsKeepTheContract) {
  // The sizes include pictures one pixel wide or high, and one of 2 x 2, all smaller than the
  // merging window in at least one direction.
  for (const auto& [width, height] : {std::pair{97, 61}, {64, 120}, {1, 40}, {33, 1}, {2, 2}}) {
    SCOPED_TRACE(testing::Message() << width << " x " << height);
    const auto pixels = Blobs(width, height, static_cast<uint32_t>(width * 1000 + height));
    const Traced zeros = Trace(pixels, width, height, 0x00);
    const Traced ones = Trace(pixels, width, height, 0xFF);
    EXPECT_EQ(zeros.planes, ones.planes);
    EXPECT_EQ(zeros.printed, "");
    ASSERT_GE(zeros.regionCount, 1);
    // Indexed by label, with slot 0 unused. The range assertion in the loop comes before the
    // increment and keeps the index inside the vector.
    std::vector<int32_t> seen(zeros.regionCount + 1, 0);
    for (const int32_t v : zeros.segmentLabels) {
      ASSERT_TRUE(v >= 1 && v <= zeros.regionCount) << v;
      ++seen[v];
    }
    // Labels must be dense: each value from 1 to regionCount occurs on at least one pixel.
    EXPECT_EQ(std::count(seen.begin() + 1, seen.end(), 0), 0);
  }
}

TEST(ComputeSaliencyPlanes, AReusedWorkspaceGivesTheResultsOfFreshCalls) {
  // Sizes up and down, so that the workspace holds larger and stale arrays,
  // and a repeat of the first picture at the end.
  const std::pair<int32_t, int32_t> sizes[] = {{97, 61}, {30, 20}, {120, 90}, {1, 40}, {97, 61}};
  // The workspace is declared outside the loop so that each picture meets the state left by the
  // one before. The fresh runs get none and serve as the reference.
  SaliencyWorkspace workspace;
  for (const auto& [width, height] : sizes) {
    SCOPED_TRACE(testing::Message() << width << " x " << height);
    const auto pixels = Blobs(width, height, static_cast<uint32_t>(width * 1000 + height));
    const Traced fresh = Trace(pixels, width, height);
    const size_t n = static_cast<size_t>(width) * height;
    // The prefill differs from the 0xA5 used by Trace, so a byte that neither run writes shows up
    // as a mismatch.
    std::vector<uint8_t> planes(3 * n, 0x5A);
    std::vector<int32_t> labels(n, -9);
    const int32_t regions =
        ComputeSaliencyPlanesTraced(pixels.data(), width, height, planes.data(), labels.data(), &workspace);
    EXPECT_EQ(regions, fresh.regionCount);
    EXPECT_EQ(planes, fresh.planes);
    EXPECT_EQ(labels, fresh.segmentLabels);
    std::vector<int32_t> segmented(n, -9);
    // The segmenter is called directly on the workspace part that the full computation has just
    // used. What is left in it must not alter the labels or the count.
    EXPECT_EQ(SegmentImage(pixels.data(), width, height, segmented.data(), &workspace.segment), regions);
    EXPECT_EQ(segmented, fresh.segmentLabels);
  }
}

// Each call has one null array or one size that is not positive. The traced function must return 0
// and write neither planes nor labels, even where the labels themselves were supplied.
TEST(ComputeSaliencyPlanes, MissingArraysOrEmptyPictureDoNothing) {
  const auto pixels = Picture(4, 4, [](int32_t, int32_t) { return std::array<uint8_t, 3>{1, 2, 3}; });
  std::vector<uint8_t> planes(48, 0xEE);
  std::vector<int32_t> labels(16, -9);
  EXPECT_EQ(ComputeSaliencyPlanesTraced(nullptr, 4, 4, planes.data(), labels.data()), 0);
  EXPECT_EQ(ComputeSaliencyPlanesTraced(pixels.data(), 0, 4, planes.data(), labels.data()), 0);
  EXPECT_EQ(ComputeSaliencyPlanesTraced(pixels.data(), 4, -1, planes.data(), labels.data()), 0);
  EXPECT_EQ(ComputeSaliencyPlanesTraced(pixels.data(), 4, 4, nullptr, labels.data()), 0);
  ComputeSaliencyPlanes(nullptr, 4, 4, planes.data());
  EXPECT_EQ(planes, std::vector<uint8_t>(48, 0xEE));
  EXPECT_EQ(labels, std::vector<int32_t>(16, -9));
}

// 500 x 500 in 4 x 5 blocks of random, widely different colours: the
// segmenter keeps about 12,000 regions, none of them fit at side 5.
std::vector<uint8_t> ManySmallBlocks() {
  std::mt19937 rng(2026);
  std::uniform_int_distribution<int32_t> any(0, 255);
  // There are 500 / 4 = 125 blocks across and 500 / 5 = 100 down. Pixel (9, 12) is in block column
  // 2 and block row 2, so it takes colour 2 * 125 + 2 = 252.
  std::vector<std::array<uint8_t, 3>> colours(125 * 100);
  for (auto& c : colours) c = {uint8_t(any(rng)), uint8_t(any(rng)), uint8_t(any(rng))};
  return Picture(500, 500, [&](int32_t x, int32_t y) { return colours[(y / 5) * 125 + x / 4]; });
}

// The dense version acts as the reference for ConsolidateRegions on a map with thousands of
// regions. Both start from the same labels, features and window side, and must agree on the final
// labels and records.
TEST(ComputeSaliencyPlanes, ManySmallRegionsMergeAsWithADenseMatrix) {
  const auto pixels = ManySmallBlocks();
  const Traced out = Trace(pixels, 500, 500);
  EXPECT_GT(out.regionCount, 5000);
  EXPECT_EQ(out.printed, "");

  // Level 0 of the same map with the dense matrix.
  std::vector<ColourFeature> features(250000);
  ComputeColourFeatures(pixels.data(), 500, 500, 3, features.data());
  // Each version works on its own copy of the labels, so neither sees the changes made by the
  // other.
  std::vector<int32_t> sparse = out.segmentLabels;
  std::vector<int32_t> dense = out.segmentLabels;
  std::vector<RegionStats> sparseRecords(out.regionCount), denseRecords(out.regionCount);
  ConsolidateRegions(sparseRecords.data(), features.data(), sparse.data(), 500, 500,
                     out.regionCount, 5);
  test::DenseConsolidate(denseRecords.data(), features.data(), dense.data(), 500, 500,
                         out.regionCount, 5);
  EXPECT_EQ(sparse, dense);
  for (int32_t r = 0; r < out.regionCount; ++r) {
    ASSERT_EQ(sparseRecords[r].pixelCount, denseRecords[r].pixelCount) << r;
    // The sums are compared exactly. As floating-point addition depends on order, this can also
    // reveal merges that reach the same regions by another sequence.
    ASSERT_EQ(sparseRecords[r].sumLuma, denseRecords[r].sumLuma) << r;
    ASSERT_EQ(sparseRecords[r].sumColumnFraction, denseRecords[r].sumColumnFraction) << r;
  }
}

}  // namespace
}  // namespace findrect
