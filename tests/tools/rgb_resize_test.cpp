// SPDX-License-Identifier: Apache-2.0
// ResizeRgb against a Lanczos-3 computed here in double precision.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "findrect/imageio/rgb_resize.h"
#include "status_flag.h"

namespace findrect {
namespace imageio {
namespace {

// Holds ResizeRgb and ResizeArgbToRgb to a slow reference, to exact copies and to each other.
// Reference takes one channel at a time through ResizeLine, rows first and then columns, and
// ResizeLine weighs its samples with Lanczos3, which returns 1 near zero where its formula would
// divide zero by zero. The remaining tests need no reference: they compare bytes with the source,
// with a flat colour or with a packed copy of the same crop, or expect a refusal.
double Lanczos3(double x) {
  x = std::fabs(x);
  if (x >= 3) return 0;
  if (x < 1e-12) return 1;
  const double a = M_PI * x, b = a / 3;
  return std::sin(a) / a * std::sin(b) / b;
}

// One separable pass over a line of n samples a stride apart, to m samples;
// the kernel is widened by the scale when shrinking, pixel centres align.
std::vector<double> ResizeLine(const std::vector<double>& in, int n, int m) {
  std::vector<double> out(m);
  // Shrinking 300 samples to 64 gives a scale of 4.6875, so the kernel reaches about 14 samples to
  // each side; enlarging 300 to 450 leaves widen at 1 and the reach at 3.
  const double scale = static_cast<double>(n) / m, widen = std::max(1.0, scale);
  for (int i = 0; i < m; ++i) {
    const double centre = (i + 0.5) * scale - 0.5;
    double sum = 0, weights = 0;
    for (int j = static_cast<int>(std::floor(centre - 3 * widen)); j <= std::ceil(centre + 3 * widen); ++j) {
      const double w = Lanczos3((j - centre) / widen);
      // Past the ends the edge sample repeats and its weight still counts.
      sum += w * in[std::clamp(j, 0, n - 1)];
      weights += w;
    }
    // The sampled weights do not add up to a fixed sum, so without this division a flat line would
    // ripple.
    out[i] = sum / weights;
  }
  return out;
}

std::vector<double> Reference(const std::vector<uint8_t>& rgb, int w, int h, int ow, int oh) {
  std::vector<double> out(static_cast<size_t>(ow) * oh * 3);
  for (int c = 0; c < 3; ++c) {
    std::vector<std::vector<double>> rows(h);
    for (int y = 0; y < h; ++y) {
      std::vector<double> line(w);
      for (int x = 0; x < w; ++x) line[x] = rgb[(y * w + x) * 3 + c];
      rows[y] = ResizeLine(line, w, ow);
    }
    for (int x = 0; x < ow; ++x) {
      std::vector<double> column(h);
      for (int y = 0; y < h; ++y) column[y] = rows[y][x];
      const std::vector<double> resized = ResizeLine(column, h, oh);
      // Clamping waits until both passes are done, because the kernel's negative lobes can push a
      // row's values outside 0..255 and the column pass needs them uncut.
      for (int y = 0; y < oh; ++y) out[(y * ow + x) * 3 + c] = std::clamp(resized[y], 0.0, 255.0);
    }
  }
  return out;
}

TEST(RgbResize, FollowsLanczosWithinRounding) {
  // Rings of rising frequency in the red channel, ramps in green and blue:
  // aliasing or a narrow kernel shows in the fine rings.
  const int w = 300, h = 200;
  std::vector<uint8_t> rgb(w * h * 3);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const double r2 = (x - 150.0) * (x - 150.0) + (y - 100.0) * (y - 100.0);
      rgb[(y * w + x) * 3] = static_cast<uint8_t>(std::lround(127.5 + 127.5 * std::cos(r2 / 400.0)));
      rgb[(y * w + x) * 3 + 1] = static_cast<uint8_t>(x * 255 / (w - 1));
      rgb[(y * w + x) * 3 + 2] = static_cast<uint8_t>(y * 255 / (h - 1));
    }
  }
  struct Size {
    int width, height;
  };
  for (const Size s : {Size{64, 40}, Size{150, 100}, Size{100, 100}, Size{450, 300}}) {
    SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height));
    std::vector<uint8_t> out;
    std::string error;
    ASSERT_TRUE(Ok(ResizeRgb(rgb.data(), w, h, w * 3, s.width, s.height, &out), &error)) << error;
    ASSERT_EQ(out.size(), static_cast<size_t>(s.width) * s.height * 3);
    const std::vector<double> ref = Reference(rgb, w, h, s.width, s.height);
    double squared = 0;
    for (size_t i = 0; i < out.size(); ++i) squared += (out[i] - ref[i]) * (out[i] - ref[i]);
    const double psnr = 10 * std::log10(255.0 * 255.0 * out.size() / squared);
    EXPECT_GT(psnr, 45.0);
  }
}

TEST(RgbResize, SameSizeCopiesAndFlatStaysFlat) {
  const int w = 7, h = 5;
  std::vector<uint8_t> padded(h * 32);
  for (size_t i = 0; i < padded.size(); ++i) padded[i] = static_cast<uint8_t>(i * 13);
  std::vector<uint8_t> out;
  std::string error;
  ASSERT_TRUE(Ok(ResizeRgb(padded.data(), w, h, 32, w, h, &out), &error)) << error;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w * 3; ++x) ASSERT_EQ(out[y * w * 3 + x], padded[y * 32 + x]);
  }
  const std::vector<uint8_t> flat(400 * 300 * 3, 77);
  ASSERT_TRUE(Ok(ResizeRgb(flat.data(), 400, 300, 1200, 123, 45, &out), &error)) << error;
  for (uint8_t v : out) ASSERT_NEAR(v, 77, 1);
}

TEST(RgbResize, ArgbInPlaceGivesTheSameAsPackedRgb) {
  // A 50 x 40 crop at (7, 3) of a 64 x 48 picture, read in place.
  const int w = 64, h = 48;
  std::vector<uint32_t> argb(w * h);
  for (size_t i = 0; i < argb.size(); ++i) argb[i] = 0xFF000000u | static_cast<uint32_t>(i * 2654435761u >> 8);
  std::vector<uint8_t> rgb;
  for (int y = 3; y < 43; ++y) {
    for (int x = 7; x < 57; ++x) {
      const uint32_t p = argb[y * w + x];
      rgb.insert(rgb.end(), {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)});
    }
  }
  std::vector<uint8_t> packed, inPlace;
  std::string error;
  ASSERT_TRUE(Ok(ResizeRgb(rgb.data(), 50, 40, 150, 20, 16, &packed), &error)) << error;
  ASSERT_TRUE(Ok(ResizeArgbToRgb(argb.data() + 3 * w + 7, 50, 40, w, 20, 16, &inPlace), &error)) << error;
  EXPECT_EQ(inPlace, packed);
}

TEST(RgbResize, EmptyAndMisfitSizesAreRefused) {
  const std::vector<uint8_t> rgb(12, 0);
  std::vector<uint8_t> out;
  std::string error;
  EXPECT_FALSE(Ok(ResizeRgb(rgb.data(), 0, 2, 6, 1, 1, &out), &error));
  EXPECT_FALSE(Ok(ResizeRgb(rgb.data(), 2, 2, 6, 0, 1, &out), &error));
  EXPECT_FALSE(Ok(ResizeRgb(rgb.data(), 2, 2, 5, 1, 1, &out), &error));  // stride shorter than a row
  EXPECT_FALSE(Ok(ResizeRgb(nullptr, 2, 2, 6, 1, 1, &out), &error));
  EXPECT_FALSE(error.empty());
  EXPECT_TRUE(out.empty());
}

}  // namespace
}  // namespace imageio
}  // namespace findrect
