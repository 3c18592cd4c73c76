// SPDX-License-Identifier: Apache-2.0
// The photo model's region weights and its exp.
#include "saliency/photo_scoring.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "label_maps.h"
#include "meanshift/simd_level.h"
#include "saliency/photo_pair_sums.h"
#include "saliency/portable_exp.h"

namespace findrect {
namespace {

using test::LabelMap;
using test::Painted;

constexpr double kPi = 3.141592653589793;

std::vector<RegionStats> Counted(const LabelMap& map, int32_t regionCount) {
  std::vector<RegionStats> records(static_cast<size_t>(regionCount), RegionStats{});
  for (int32_t label : map.labels) ++records[static_cast<size_t>(label - 1)].pixelCount;
  return records;
}

TEST(PortableExp, AgreesWithTheLibraryExpToTheLastBitsAndUnderflowsToZero) {
  for (double x = -699.0; x <= 0.0; x += 0.0137) {
    EXPECT_NEAR(PortableExp(x), std::exp(x), 6e-16 * std::exp(x)) << x;
  }
  EXPECT_EQ(PortableExp(0.0), 1.0);
  EXPECT_EQ(PortableExp(-800.0), 0.0);
  EXPECT_EQ(PortableExp(-std::numeric_limits<double>::infinity()), 0.0);
}

// exp(-b^2 / 2), b = pixels on the border / sqrt(pixels): 1 inside, the
// formula along an edge, next to nothing for a one-row band.
TEST(ComputeBorderWeights, InsideIsOneAndABandAlongAnEdgeIsNothing) {
  // 20 x 10: label 2 a 4 x 4 square inside, 3 the top row, 1 the rest.
  const LabelMap map = Painted(20, 10, [](int32_t x, int32_t y) {
    if (y == 0) return 3;
    return x >= 8 && x < 12 && y >= 4 && y < 8 ? 2 : 1;
  });
  const std::vector<RegionStats> records = Counted(map, 4);  // region 4 has no pixels
  std::vector<double> weights(4, -1.0);
  ComputeBorderWeights(map.labels.data(), map.width, map.height, records.data(), weights.data(), 4);
  // Region 1: rows 1..9 of columns 0 and 19, and row 9's 18 others: 36 border pixels of 164.
  const double b = 36.0 / std::sqrt(164.0);
  EXPECT_NEAR(weights[0], std::exp(-b * b / 2.0), 1e-15);
  EXPECT_EQ(weights[1], 1.0);
  EXPECT_NEAR(weights[2], std::exp(-10.0), 1e-18);  // 20 / sqrt(20) = sqrt(20)
  EXPECT_EQ(weights[3], 0.0);
}

TEST(ComputeFocusAndCompactness, DetailAgainstThePictureAndTheShapesPerimeter) {
  // 12 x 12 ground (1) with a 4 x 4 square (2) and a 1 x 8 line (3).
  const LabelMap map = Painted(12, 12, [](int32_t x, int32_t y) {
    if (x >= 2 && x < 6 && y >= 2 && y < 6) return 2;
    if (x == 9 && y >= 2 && y < 10) return 3;
    return 1;
  });
  const std::vector<RegionStats> records = Counted(map, 3);
  // Detail 9 on the square's pixels, 0 elsewhere: the picture's mean is 1.
  std::vector<float> sharpness(map.labels.size(), 0.0f);
  for (size_t i = 0; i < map.labels.size(); ++i) sharpness[i] = map.labels[i] == 2 ? 9.0f : 0.0f;
  std::vector<double> focus(3), compactness(3);
  ComputeFocusAndCompactness(sharpness.data(), map.labels.data(), map.width, map.height, records.data(),
                             focus.data(), compactness.data(), 3);
  EXPECT_EQ(focus[0], 0.0);
  EXPECT_NEAR(focus[1], std::pow(0.9, FocusExponent), 1e-15);
  EXPECT_EQ(focus[2], 0.0);
  EXPECT_NEAR(compactness[1], kPi / 4.0, 1e-15);                      // 4 pi 16 / 16^2
  EXPECT_NEAR(compactness[2], 4.0 * kPi * 8.0 / (18.0 * 18.0), 1e-15);  // perimeter 2 x 8 + 2
  EXPECT_EQ(compactness[0], 1.0);  // 4 pi 120 / 34^2 is above 1
}

// The AVX2 lanes give the scalar loop's bits, for counts around the lane
// width and the three levels' spreads.
TEST(PhotoPairSums, LanesEqualTheScalarLoopExactly) {
  if (!SimdLevelAvailable(SimdLevel::kAvx2)) GTEST_SKIP() << "no AVX2 here";
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (const size_t n : {size_t{1}, size_t{2}, size_t{4}, size_t{5}, size_t{8}, size_t{9}, size_t{17}, size_t{250}}) {
    std::vector<double> row(n), column(n), luma(n), blue(n), red(n), pixels(n);
    for (size_t i = 0; i < n; ++i) {
      row[i] = unit(rng), column[i] = unit(rng), luma[i] = 100 * unit(rng);
      blue[i] = 354 * unit(rng) - 134, red[i] = 262 * unit(rng) - 140, pixels[i] = std::floor(1 + 400 * unit(rng));
    }
    const PairMeans m{row.data(), column.data(), luma.data(), blue.data(), red.data(), pixels.data(), n};
    for (const double spread : {0.04 * 5, 0.04 * 13, 0.04 * 21}) {
      std::vector<double> scalar(n, 0.0), lanes(n, 0.0);
      PhotoPairSumsScalar(m, spread, scalar.data());
      if (!PhotoPairSumsAvx2(m, spread, lanes.data())) GTEST_SKIP() << "built without the AVX2 lanes";
      for (size_t i = 0; i < n; ++i) EXPECT_EQ(scalar[i], lanes[i]) << n << " regions, spread " << spread << ", " << i;
    }
  }
}

}  // namespace
}  // namespace findrect
