// SPDX-License-Identifier: Apache-2.0
#include "saliency/colour_features.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace findrect {
namespace {

// Checks the conversion of interleaved blue, green and red bytes into luma and two chroma values,
// comparing floats for exact equality. A table of known colours goes through as one row of pixels,
// then all 2^24 colours are compared with the arithmetic restated in integers. Two small pictures
// cover a four-byte pixel step and sizes that are zero or negative. The tests share nothing but
// the constant table, so their order doesn't matter.
struct FeatureCase {
  const char* name;
  uint8_t blue, green, red;
  float luma, chromaBlue, chromaRed;
};

// Single-precision results of the fixed-point conversion and rescaling.
const FeatureCase kFeatureCases[] = {
    {"black", 0, 0, 0, 0.0f, 43.694122f, -8.486267f},
    {"white", 255, 255, 255, 100.0f, 43.694122f, -8.486267f},
    {"grey128", 128, 128, 128, 50.196079f, 43.694122f, -8.486267f},
    {"red", 0, 0, 255, 29.803921f, -14.611763f, 122.0f},
    {"green", 0, 255, 0, 58.823528f, -72.917648f, -117.396080f},
    {"blue", 255, 0, 0, 11.372549f, 220.0f, -29.035294f},
    {"red250", 0, 0, 250, 75.0f * 100.0f / 255.0f, 87.0f * 354.0f / 255.0f - 134.0f, 119.945099f},
    // Cr = 128 saturates Cr8 at 255 only for full red with blue <= 2.
    {"red255blue2", 2, 0, 255, 76.0f * 100.0f / 255.0f, 87.0f * 354.0f / 255.0f - 134.0f, 122.0f},
    // Negative colour differences truncate toward zero: B - Y = -1 gives
    // (-9241 + 8192) / 16384 = 0, where a shift would give -1.
    {"truncation", 10, 11, 11, 11.0f * 100.0f / 255.0f, 43.694122f, -8.486267f},
};

TEST(ColourFeatures, KnownColoursGiveTheirSinglePrecisionTriples) {
  std::vector<uint8_t> pixels;
  for (const FeatureCase& c : kFeatureCases) pixels.insert(pixels.end(), {c.blue, c.green, c.red});
  // The whole table becomes a picture of count x 1 pixels, so result i belongs to table row i.
  const int32_t count = static_cast<int32_t>(std::size(kFeatureCases));
  std::vector<ColourFeature> features(count);
  EXPECT_EQ(ComputeColourFeatures(pixels.data(), count, 1, 3, features.data()), 0);
  for (int32_t i = 0; i < count; ++i) {
    const FeatureCase& c = kFeatureCases[i];
    SCOPED_TRACE(c.name);
    EXPECT_EQ(features[i].luma, c.luma);
    EXPECT_EQ(features[i].chromaBlue, c.chromaBlue);
    EXPECT_EQ(features[i].chromaRed, c.chromaRed);
  }
}

// Every colour against the arithmetic written out per pixel.
TEST(ColourFeatures, EveryColourMatchesThePerPixelArithmetic) {
  std::vector<uint8_t> pixels(3 * 65536);
  std::vector<ColourFeature> features(65536);
  for (int32_t b = 0; b < 256; ++b) {
    for (int32_t i = 0; i < 65536; ++i) {
      pixels[3 * i] = static_cast<uint8_t>(b);
      // The low byte of i is green and the high byte red: i = 513 gives g = 1, r = 2. With b fixed
      // for each picture, the 256 pictures cover every colour once.
      pixels[3 * i + 1] = static_cast<uint8_t>(i & 255);
      pixels[3 * i + 2] = static_cast<uint8_t>(i >> 8);
    }
    ComputeColourFeatures(pixels.data(), 256, 256, 3, features.data());
    for (int32_t i = 0; i < 65536; ++i) {
      const int32_t g = i & 255;
      const int32_t r = i >> 8;
      // The weights add up to 16384, so a grey keeps its value: 128 gives (128 * 16384 + 8192) >>
      // 14 = 128. Adding 8192, half the divisor, rounds to nearest.
      const int32_t y = (9617 * g + 1868 * b + 4899 * r + 8192) >> 14;
      const int32_t cb8 = std::clamp((9241 * (b - y) + 8192) / 16384 + 128, 0, 255);
      // Full red has y = 76, so this is (11682 * 179 + 8192) / 16384 + 128 = 256, which the clamp
      // brings down to 255.
      const int32_t cr8 = std::clamp((11682 * (r - y) + 8192) / 16384 + 128, 0, 255);
      const ColourFeature expected = {static_cast<float>(y) * 100.0f / 255.0f,
                                      static_cast<float>(cb8) * 354.0f / 255.0f - 134.0f,
                                      static_cast<float>(cr8) * 262.0f / 255.0f - 140.0f};
      if (features[i].luma != expected.luma || features[i].chromaBlue != expected.chromaBlue ||
          features[i].chromaRed != expected.chromaRed) {
        // FAIL returns from the test, so the first wrong colour ends it.
        FAIL() << "colour b " << b << " g " << g << " r " << r;
      }
    }
  }
}

TEST(ColourFeatures, PixelStepAndRowsWithoutGaps) {
  // Four bytes per pixel, 2 x 2 pixels: the fourth byte is skipped and the
  // rows follow each other directly.
  const std::vector<uint8_t> pixels = {0, 0, 255, 9,   255, 0, 0, 9,
                                       0, 255, 0, 9,   128, 128, 128, 9};
  std::vector<ColourFeature> features(4);
  ComputeColourFeatures(pixels.data(), 2, 2, 4, features.data());
  EXPECT_EQ(features[0].chromaRed, 122.0f);
  EXPECT_EQ(features[1].chromaBlue, 220.0f);
  EXPECT_EQ(features[2].luma, 58.823528f);
  EXPECT_EQ(features[3].luma, 50.196079f);
}

TEST(ColourFeatures, EmptyPictureWritesNothing) {
  const std::vector<uint8_t> pixels(12, 200);
  // Luma runs from 0 to 100, so a written result can't match -1.
  const ColourFeature sentinel{-1.0f, -2.0f, -3.0f};
  // The last pair has a positive product, 1, so a check of width * height alone would take it for
  // a picture of one pixel.
  for (const auto& [width, height] : {std::pair{0, 4}, {4, 0}, {-2, 3}, {3, -2}, {-1, -1}}) {
    std::vector<ColourFeature> features(4, sentinel);
    EXPECT_EQ(ComputeColourFeatures(pixels.data(), width, height, 3, features.data()), 0);
    for (const ColourFeature& f : features) {
      EXPECT_EQ(f.luma, sentinel.luma);
      EXPECT_EQ(f.chromaBlue, sentinel.chromaBlue);
      EXPECT_EQ(f.chromaRed, sentinel.chromaRed);
    }
  }
}

}  // namespace
}  // namespace findrect
