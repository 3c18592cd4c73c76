// SPDX-License-Identifier: Apache-2.0
// Picture input: the L*u*v* conversion and the lattice and kernel it sets up.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "meanshift/ms_image_processor.h"

namespace findrect {
namespace {

TEST(PixelToLuvTest, KnownColours) {
  struct Case {
    uint8_t bytes[3];
    double l, u, v, tolerance;
  };
  const Case cases[] = {
      {{0, 0, 0}, 0.0, 0.0, 0.0, 0.0},
      {{1, 1, 1}, 903.3 / 255, 0.0, 0.0, 1e-5},  // below the cube-root threshold
      {{2, 2, 2}, 7.08471, 0.0, 0.0, 1e-5},
      // By position: the first byte takes red's coefficients.
      {{255, 0, 0}, 53.222, 175.205, 37.705, 1e-3},
      {{0, 0, 255}, 32.280, -9.394, -130.324, 1e-3},
  };
  for (const Case& c : cases) {
    float out[3] = {-1, -1, -1};
    msImageProcessor::PixelToLuv(c.bytes, out);
    EXPECT_NEAR(out[0], c.l, c.tolerance) << int(c.bytes[0]) << "," << int(c.bytes[2]);
    EXPECT_NEAR(out[1], c.u, c.tolerance + 1e-4) << int(c.bytes[0]) << "," << int(c.bytes[2]);
    EXPECT_NEAR(out[2], c.v, c.tolerance + 1e-4) << int(c.bytes[0]) << "," << int(c.bytes[2]);
  }
}

TEST(PixelToLuvTest, WhiteIsOneHundredWithoutChroma) {
  const uint8_t white[3] = {255, 255, 255};
  float out[3];
  msImageProcessor::PixelToLuv(white, out);
  EXPECT_EQ(out[0], 100.0f);
  EXPECT_LT(std::fabs(out[1]), 1e-10);
  EXPECT_LT(std::fabs(out[2]), 1e-10);
}

TEST(LoadImageTest, ColourGivesThreeFeaturesAndTheDefaultKernel) {
  const std::vector<uint8_t> pixels = {255, 0, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255};
  msImageProcessor ms;
  ms.LoadImage(pixels.data(), ImageColour, 2, 2);
  EXPECT_EQ(ms.errorState, 0);
  EXPECT_TRUE(ms.latticeReady);
  EXPECT_EQ(ms.rangeDims, 3);
  EXPECT_EQ(ms.latticeHeight, 2);
  EXPECT_EQ(ms.latticeWidth, 2);
  ASSERT_EQ(ms.rangeData.size(), 12u);
  for (int i = 0; i < 4; ++i) {
    float expected[3];
    msImageProcessor::PixelToLuv(&pixels[3 * i], expected);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(ms.rangeData[3 * i + k], expected[k]);
  }
  EXPECT_TRUE(ms.kernelReady);
  EXPECT_EQ(ms.subspaceCount, 2);
  EXPECT_EQ(ms.subspaceDims, (std::vector<int32_t>{2, 3}));
  EXPECT_EQ(ms.kernelTypes, (std::vector<int32_t>{KernelUniform, KernelUniform}));
  EXPECT_EQ(ms.bandwidths, (std::vector<float>{1.0f, 1.0f}));
}

TEST(LoadImageTest, ManyColoursConvertBitForBitAsPixelToLuv) {
  // LoadImage converts through a memo and, where the processor has it, a
  // fused-multiply-add build of the conversion: every bit must still be
  // that of PixelToLuv. Every (c0, c1) pair, c2 stepping through its range,
  // and a repeat of each pixel so that memo hits are checked too.
  const int32_t w = 256, h = 512;
  std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 3);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      uint8_t* p = &pixels[(static_cast<size_t>(y) * w + x) * 3];
      p[0] = static_cast<uint8_t>(x);
      p[1] = static_cast<uint8_t>(y % 256);
      p[2] = static_cast<uint8_t>((x * 37 + (y % 256) * 11) % 256);
    }
  }
  msImageProcessor ms;
  ms.LoadImage(pixels.data(), ImageColour, h, w);
  ASSERT_EQ(ms.rangeData.size(), pixels.size());
  for (size_t i = 0; i < pixels.size(); i += 3) {
    float expected[3];
    msImageProcessor::PixelToLuv(&pixels[i], expected);
    ASSERT_EQ(std::memcmp(&ms.rangeData[i], expected, sizeof expected), 0)
        << "bytes " << int(pixels[i]) << "," << int(pixels[i + 1]) << "," << int(pixels[i + 2]);
  }
}

TEST(LoadImageTest, EveryOtherTypeReadsGrey) {
  const std::vector<uint8_t> pixels = {0, 17, 128, 255, 3, 200};
  for (int32_t type : {0, 2, -1}) {
    msImageProcessor ms;
    ms.LoadImage(pixels.data(), type, 2, 3);
    EXPECT_EQ(ms.rangeDims, 1) << type;
    EXPECT_EQ(ms.rangeData, (std::vector<float>{0, 17, 128, 255, 3, 200})) << type;
    EXPECT_EQ(ms.subspaceDims, (std::vector<int32_t>{2, 1})) << type;
  }
}

TEST(LoadImageTest, KeepsAnExistingKernel) {
  msImageProcessor ms;
  const int32_t types[2] = {KernelUniform, KernelGaussian};
  const float widths[2] = {5.0f, 3.0f};
  const int32_t dims[2] = {2, 1};
  ms.SetKernel(types, widths, dims, 2);
  const std::vector<uint8_t> pixels = {10, 20, 30, 40};
  ms.LoadImage(pixels.data(), 0, 2, 2);
  EXPECT_EQ(ms.bandwidths, (std::vector<float>{5.0f, 3.0f}));
  EXPECT_EQ(ms.kernelTypes, (std::vector<int32_t>{KernelUniform, KernelGaussian}));
  EXPECT_EQ(ms.subspaceDims, (std::vector<int32_t>{2, 1}));
}

TEST(LoadImageTest, InvalidSizeReadsNoPixels) {
  // No buffer could hold these pictures: the sizes must be refused before a
  // single byte is read.
  struct Case {
    int32_t height, width;
  };
  const Case cases[] = {{0, 4}, {4, 0}, {-2, -3}, {65536, 65536}};
  const uint8_t pixel[3] = {1, 2, 3};
  for (const Case& c : cases) {
    msImageProcessor ms;
    ms.LoadImage(pixel, ImageColour, c.height, c.width);
    EXPECT_EQ(ms.errorState, 1) << c.height << "x" << c.width;
    EXPECT_FALSE(ms.latticeReady);
    EXPECT_TRUE(ms.rangeData.empty());
    EXPECT_FALSE(ms.kernelReady);  // the default kernel is still set, after the error
    EXPECT_EQ(ms.subspaceCount, 2);
  }
}

}  // namespace
}  // namespace findrect
