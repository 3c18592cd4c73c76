// SPDX-License-Identifier: Apache-2.0
#include "crop/saliency_fusion.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace findrect {
namespace {

TEST(ComputePositionPrior, OneRectangleBump) {
  const int32_t size = 20;
  std::vector<uint8_t> prior(size * size, 0xAA);
  ComputePositionPrior(prior.data(), size, size, {Boost{CropRect{0, 0, 10, 10}}});
  struct Probe {
    int32_t row, col;
    int expected;
  };
  // Vertical spread is wider than horizontal: one row costs less than one column.
  const Probe probes[] = {{5, 5, 255}, {6, 5, 253}, {5, 6, 251}, {7, 5, 248},
                          {5, 7, 241}, {19, 19, 5}, {4, 5, 253}, {5, 4, 251}};
  for (const Probe& p : probes) {
    EXPECT_EQ(prior[p.row * size + p.col], p.expected) << "row " << p.row << " col " << p.col;
  }
}

TEST(ComputePositionPrior, EmptyListIsZeroEverywhere) {
  std::vector<uint8_t> prior(12 * 7, 0xAA);
  ComputePositionPrior(prior.data(), 12, 7, {});
  EXPECT_EQ(prior, std::vector<uint8_t>(12 * 7, 0));
}

TEST(ComputePositionPrior, BumpsAddBeforeStretching) {
  // Two equal rectangles side by side: the pixel between their centres
  // collects both bumps, each centre one full bump plus the other's tail.
  const int32_t width = 30, height = 10;
  std::vector<uint8_t> one(width * height), two(width * height);
  ComputePositionPrior(one.data(), width, height, {Boost{CropRect{0, 0, 10, 10}}});
  ComputePositionPrior(two.data(), width, height, {Boost{CropRect{0, 0, 10, 10}}, Boost{CropRect{20, 0, 10, 10}}});
  EXPECT_EQ(two[5 * width + 5], 255);
  EXPECT_EQ(two[5 * width + 25], 255);
  EXPECT_GT(two[5 * width + 15], one[5 * width + 15]);
  // Mirror symmetry of the sum about column 15.
  for (int32_t c = 0; c < width - 10; ++c) EXPECT_EQ(two[5 * width + 5 + c], two[5 * width + 25 - c]);
}

TEST(ComputePositionPrior, WeightsScaleTheirBump) {
  // Far apart, so each centre holds essentially its own bump: weight 3 on the
  // second leaves the first at a third of the stretched peak.
  const int32_t width = 60, height = 10;
  std::vector<uint8_t> prior(width * height);
  ComputePositionPrior(prior.data(), width, height,
                       {Boost{CropRect{0, 0, 10, 10}, 1.0}, Boost{CropRect{45, 0, 10, 10}, 3.0}});
  EXPECT_EQ(prior[5 * width + 50], 255);
  EXPECT_EQ(prior[5 * width + 5], 85);
}

TEST(ComputePositionPrior, RectangleWithoutAreaAddsNothing) {
  const int32_t size = 20;
  std::vector<uint8_t> alone(size * size), withEmpty(size * size), onlyEmpty(size * size, 0xAA);
  ComputePositionPrior(alone.data(), size, size, {Boost{CropRect{0, 0, 10, 10}}});
  ComputePositionPrior(withEmpty.data(), size, size,
                       {Boost{CropRect{0, 0, 10, 10}}, Boost{CropRect{3, 3, 0, 5}}, Boost{CropRect{3, 3, 5, 0}}});
  ComputePositionPrior(onlyEmpty.data(), size, size, {Boost{CropRect{4, 4, 0, 0}}});
  EXPECT_EQ(withEmpty, alone);
  EXPECT_EQ(onlyEmpty, std::vector<uint8_t>(size * size, 0));
}

// Pixel 0 holds the largest possible first-pass value, 255, so the stretch
// leaves the first pass of pixel 1 as it is.
int FirstPass(uint8_t prior, uint8_t p0, uint8_t p1, uint8_t p2) {
  const std::vector<uint8_t> planes = {255, p0, 255, p1, 255, p2};
  const std::vector<uint8_t> priors = {255, prior};
  std::vector<uint8_t> fused(2);
  FuseSaliency(planes.data(), priors.data(), 2, 1, fused.data());
  EXPECT_EQ(fused[0], 255);
  return fused[1];
}

TEST(FuseSaliency, FirstPassValues) {
  struct Case {
    uint8_t prior, p0, p1, p2;
    int expected;
  };
  const Case cases[] = {
      {6, 1, 1, 1, 4},  // one rounding: two would give 3.99999... and then 3
      {0, 255, 255, 255, 102}, {0, 0, 0, 0, 0}, {255, 0, 0, 0, 153}, {100, 10, 20, 30, 68},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FirstPass(c.prior, c.p0, c.p1, c.p2), c.expected)
        << "prior " << int(c.prior) << " planes " << int(c.p0) << " " << int(c.p1) << " " << int(c.p2);
  }
}

TEST(FuseSaliency, ZeroPriorGivesTwoSFifteenths) {
  // Pixel 0 is the 255 reference; pixels 1..766 carry every sum s = 0..765.
  const int32_t n = 767;
  std::vector<uint8_t> planes(3 * n), prior(n, 0), fused(n);
  planes[0] = planes[n] = planes[2 * n] = 255;
  prior[0] = 255;
  for (int32_t s = 0; s <= 765; ++s) {
    const int32_t i = s + 1;
    planes[i] = static_cast<uint8_t>(s / 3);
    planes[n + i] = static_cast<uint8_t>((s + 1) / 3);
    planes[2 * n + i] = static_cast<uint8_t>((s + 2) / 3);
  }
  FuseSaliency(planes.data(), prior.data(), n, 1, fused.data());
  for (int32_t s = 0; s <= 765; ++s) ASSERT_EQ(fused[s + 1], (2 * s) / 15) << "s = " << s;
}

TEST(FuseSaliency, StretchesToFullRange) {
  struct Case {
    const char* name;
    std::vector<uint8_t> planes;  // 3 planes of 2 pixels
    std::vector<uint8_t> expected;
  };
  const Case cases[] = {
      {"AllPlanes255", {255, 255, 255, 255, 255, 255}, {255, 255}},   // 102 before stretching
      {"AllZeroStaysZero", {0, 0, 0, 0, 0, 0}, {0, 0}},               // no division by 0
      {"LargestOneBecomesBinary", {3, 3, 3, 2, 2, 2}, {255, 0}},      // s 8 -> 1, s 7 -> 0
      {"HalfOfLargest", {255, 128, 255, 127, 255, 128}, {255, 127}},  // 102 and 51
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> prior(2, 0);
    std::vector<uint8_t> fused(2, 0xAA);
    FuseSaliency(c.planes.data(), prior.data(), 2, 1, fused.data());
    EXPECT_EQ(fused, c.expected) << c.name;
  }
}

TEST(FuseSaliency, PriorAndFusedMayShareOneBuffer) {
  const int32_t width = 13, height = 9, n = width * height;
  std::vector<uint8_t> planes(3 * n), prior(n);
  uint32_t state = 12345;
  auto next = [&state] { return static_cast<uint8_t>((state = state * 1103515245u + 12345u) >> 24); };
  for (auto& v : planes) v = next();
  for (auto& v : prior) v = next();
  std::vector<uint8_t> separate(n);
  FuseSaliency(planes.data(), prior.data(), width, height, separate.data());
  std::vector<uint8_t> shared = prior;
  FuseSaliency(planes.data(), shared.data(), width, height, shared.data());
  EXPECT_EQ(shared, separate);
}

TEST(FuseSaliency, MissingBufferOrEmptyMapWritesNothing) {
  const std::vector<uint8_t> planes(3 * 4, 200), prior(4, 100);
  std::vector<uint8_t> fused(4, 0xAA);
  FuseSaliency(nullptr, prior.data(), 2, 2, fused.data());
  FuseSaliency(planes.data(), nullptr, 2, 2, fused.data());
  FuseSaliency(planes.data(), prior.data(), 0, 2, fused.data());
  FuseSaliency(planes.data(), prior.data(), 2, 0, fused.data());
  FuseSaliency(planes.data(), prior.data(), 2, 2, nullptr);
  EXPECT_EQ(fused, std::vector<uint8_t>(4, 0xAA));
}

}  // namespace
}  // namespace findrect
