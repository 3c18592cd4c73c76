#include "saliency/colour_features.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace findrect {
namespace {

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
  const ColourFeature sentinel{-1.0f, -2.0f, -3.0f};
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
