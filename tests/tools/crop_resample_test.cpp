// SPDX-License-Identifier: Apache-2.0
// Thumbnails resampled from a reduced copy against the Lanczos-3 of the
// crop's full-resolution pixels, computed here in double precision.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "findrect/imageio/crop_resample.h"
#include "findrect/imageio/exif_orientation.h"
#include "findrect/imageio/image_decode.h"
#include "findrect/imageio/reduced_copy.h"
#include "test_pictures.h"

namespace findrect {
namespace imageio {
namespace {

constexpr double kPi = 3.14159265358979323846;

double Lanczos3(double x) {
  if (x == 0.0) return 1.0;
  if (std::fabs(x) >= 3.0) return 0.0;
  return 3.0 * std::sin(kPi * x) * std::sin(kPi * x / 3.0) / (kPi * kPi * x * x);
}

// out x length weights: output i from crop pixels 0 .. length - 1, the
// kernel widened by the scale when shrinking, renormalised at the edges.
std::vector<double> Weights(int32_t length, int32_t out) {
  std::vector<double> w(static_cast<size_t>(out) * length);
  const double scale = static_cast<double>(length) / out, stretch = std::max(scale, 1.0);
  for (int32_t i = 0; i < out; ++i) {
    double sum = 0.0;
    for (int32_t j = 0; j < length; ++j) sum += w[i * length + j] = Lanczos3((j + 0.5 - (i + 0.5) * scale) / stretch);
    for (int32_t j = 0; j < length; ++j) w[i * length + j] /= sum;
  }
  return w;
}

// The exact thumbnail of crop, R, G, B bytes.
std::vector<uint8_t> Reference(const DecodedImage& image, const CropRect& crop, int32_t outW, int32_t outH) {
  const std::vector<double> wx = Weights(crop.width, outW), wy = Weights(crop.height, outH);
  std::vector<double> rows(static_cast<size_t>(crop.height) * outW * 3, 0.0);
  for (int32_t y = 0; y < crop.height; ++y) {
    for (int32_t i = 0; i < outW; ++i) {
      for (int32_t x = 0; x < crop.width; ++x) {
        const uint32_t v = image.argb[static_cast<size_t>(crop.y + y) * image.width + crop.x + x];
        const double w = wx[i * crop.width + x];
        for (int c = 0; c < 3; ++c) rows[(y * outW + i) * 3 + c] += w * ((v >> (16 - 8 * c)) & 255);
      }
    }
  }
  std::vector<uint8_t> out(static_cast<size_t>(outW) * outH * 3);
  for (int32_t j = 0; j < outH; ++j) {
    for (int32_t i = 0; i < outW * 3; ++i) {
      double sum = 0.0;
      for (int32_t y = 0; y < crop.height; ++y) sum += wy[j * crop.height + y] * rows[y * outW * 3 + i];
      out[j * outW * 3 + i] = static_cast<uint8_t>(std::min(255.0, std::max(0.0, std::round(sum))));
    }
  }
  return out;
}

double Psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  double sum = 0.0;
  for (size_t i = 0; i < a.size(); ++i) sum += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
  return sum == 0.0 ? 1e9 : 10.0 * std::log10(255.0 * 255.0 * a.size() / sum);
}

// Rings whose frequency reaches the Nyquist limit at the corners: every
// frequency at full contrast, where a reduced copy loses most.
DecodedImage ZonePlate(int32_t w, int32_t h) {
  DecodedImage z;
  z.width = w;
  z.height = h;
  z.argb.resize(static_cast<size_t>(w) * h);
  const double k = kPi * 0.5 / std::sqrt(w * w / 4.0 + h * h / 4.0);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      const double r2 = (x - w / 2.0) * (x - w / 2.0) + (y - h / 2.0) * (y - h / 2.0);
      const uint32_t v = static_cast<uint32_t>(std::lround(127.5 + 127.5 * std::cos(k * r2)));
      z.argb[static_cast<size_t>(y) * w + x] = 0xFF000000u | v << 16 | (255 - v) << 8 | (v / 2 + 64);
    }
  }
  return z;
}

DecodedImage Photo(int32_t w, int32_t h) {
  DecodedImage p;
  p.width = w;
  p.height = h;
  const std::vector<uint32_t> pixels = testing::TestPhoto(w, h, 11);
  p.argb.resize(pixels.size());
  // Fine texture on top of the smooth picture, as a photo has.
  for (size_t i = 0; i < pixels.size(); ++i) p.argb[i] = pixels[i] ^ (static_cast<uint32_t>(i * 2654435761u) >> 27) * 0x010101u;
  return p;
}

// The stored picture that orientation o turns upright into `upright`, fed to a
// reducer row by row as a decoder does.
ReducedImage Reduce(const DecodedImage& upright, int orientation, int32_t factor) {
  // Turning upright by o's inverse: 6 and 8 undo each other, the rest
  // undo themselves.
  const int inverse = orientation == 6 ? 8 : orientation == 8 ? 6 : orientation;
  int32_t w = upright.width, h = upright.height;
  PixelVector stored(upright.argb.size());
  std::copy(upright.argb.begin(), upright.argb.end(), stored.begin());
  OrientUpright(inverse, &w, &h, &stored);
  ReducedImage reduced;
  BoxReducer reducer;
  EXPECT_TRUE(reducer.Begin(orientation, w, h, factor, &reduced));
  for (int32_t r = 0; r < h; ++r) reducer.TakeRow(r, stored.data() + static_cast<size_t>(r) * w);
  // Made from the upright pixels, the copy is the same.
  ReducedImage fromUpright;
  EXPECT_TRUE(ReduceUpright(ArgbPicture(upright.argb.data(), upright.width, upright.height), orientation, factor,
                            &fromUpright)
                  .ok());
  EXPECT_TRUE(fromUpright.argb == reduced.argb && fromUpright.originX == reduced.originX &&
              fromUpright.originY == reduced.originY && fromUpright.width == reduced.width)
      << "orientation " << orientation << ", factor " << factor;
  return reduced;
}

struct Case {
  const char* name;
  CropRect crop;
  int32_t width;
  int32_t height;
};

// From the picture itself (factor 1) the resampler is the crop's own
// Lanczos, the same size a copy, enlarging included.
TEST(ResampleCrop, FromThePictureItselfIsTheCropsLanczos) {
  const DecodedImage photo = Photo(300, 200);
  for (const Case& c : {Case{"square", {50, 0, 200, 200}, 64, 64}, Case{"wide", {0, 37, 300, 113}, 97, 31},
                        Case{"tall at the far edge", {211, 0, 89, 200}, 40, 90},
                        Case{"enlarged", {10, 10, 30, 20}, 75, 50}, Case{"same size", {7, 3, 120, 90}, 120, 90}}) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> ours;
    const Status status = ResampleCrop(photo, c.crop, c.width, c.height, &ours);
    ASSERT_TRUE(status.ok()) << status.message();
    const std::vector<uint8_t> exact = Reference(photo, c.crop, c.width, c.height);
    ASSERT_EQ(ours.size(), exact.size());
    int worst = 0;
    for (size_t i = 0; i < ours.size(); ++i) worst = std::max(worst, std::abs(int(ours[i]) - int(exact[i])));
    EXPECT_LE(worst, 1);
    if (std::string(c.name) == "same size") {
      EXPECT_EQ(ours, exact);
    }
  }
}

// From a reduced copy, by the factor the tool picks, in every orientation:
// at least 45 dB of the exact thumbnail on a zone plate and on a photo, the
// crop's origin between blocks included.
TEST(ResampleCrop, FromAReducedCopyStaysWithin45Decibels) {
  for (const bool zone : {true, false}) {
    const DecodedImage picture = zone ? ZonePlate(1200, 900) : Photo(1200, 900);
    for (const Case& c : {Case{"square", {151, 0, 900, 900}, 60, 60}, Case{"4:5", {333, 0, 720, 900}, 40, 50},
                          Case{"wide", {0, 213, 1200, 600}, 100, 50}, Case{"square at the far edge", {300, 0, 900, 900}, 75, 75}}) {
      const int32_t factor = ReductionFactorFor(c.crop.width, c.crop.height, c.width, c.height);
      ASSERT_GE(factor, 2) << c.name;
      const std::vector<uint8_t> exact = Reference(picture, c.crop, c.width, c.height);
      for (int orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE(std::string(zone ? "zone plate, " : "photo, ") + c.name + ", orientation " +
                     std::to_string(orientation));
        const ReducedImage reduced = Reduce(picture, orientation, factor);
        ASSERT_EQ(reduced.fullWidth, picture.width);
        std::vector<uint8_t> ours;
        const Status status = ResampleCrop(reduced, c.crop, c.width, c.height, &ours);
        ASSERT_TRUE(status.ok()) << status.message();
        EXPECT_GE(Psnr(ours, exact), 45.0);
      }
    }
  }
}

TEST(ResampleCrop, RefusesWhatItCannotResample) {
  const DecodedImage photo = Photo(40, 30);
  const ReducedImage reduced = Reduce(photo, 1, 2);
  std::vector<uint8_t> out{1, 2, 3};
  auto refusal = [](const Status& s) { return s.code() == StatusCode::kInvalidArgument ? s.message() : "not refused"; };
  EXPECT_EQ(refusal(ResampleCrop(ReducedImage{}, CropRect{0, 0, 10, 10}, 5, 5, &out)), "no reduced picture to resample");
  EXPECT_TRUE(out.empty());
  for (const CropRect& bad : {CropRect{0, 0, 0, 10}, CropRect{-1, 0, 10, 10}, CropRect{31, 0, 10, 10},
                              CropRect{0, 21, 10, 10}}) {
    EXPECT_EQ(refusal(ResampleCrop(reduced, bad, 5, 5, &out)), "the crop is empty or leaves the picture");
  }
  EXPECT_EQ(refusal(ResampleCrop(photo, CropRect{0, 0, 10, 10}, 0, 5, &out)), "cannot resample to an empty picture");
  ReducedImage none;
  EXPECT_EQ(refusal(ReduceUpright(ArgbPicture(photo.argb.data(), 40, 30), 1, 0, &none)), "factor 0: must be 1 or more");
}

TEST(ReductionFactor, LeavesTheCropFourTimesTheThumbnail) {
  EXPECT_EQ(ReductionFactorFor(3000, 3000, 320, 320), 2);
  EXPECT_EQ(ReductionFactorFor(6000, 6000, 320, 320), 4);
  EXPECT_EQ(ReductionFactorFor(4800, 6000, 1080, 1350), 1);
  EXPECT_EQ(ReductionFactorFor(100, 100, 320, 320), 1);  // enlarged: the picture itself
  // The picture's own crop of each size's ratio; one copy for each factor.
  EXPECT_EQ(ThumbnailReductionFor(8000, 6000, 320, 320), 4);
  EXPECT_EQ(ThumbnailReductionFor(8000, 6000, 100, 10000), 1);  // a ratio with no crop
  struct Size {
    int32_t width, height;
  };
  EXPECT_EQ(ThumbnailReductions(8000, 6000, std::vector<Size>{{320, 320}, {200, 100}, {160, 160}}),
            (std::vector<int32_t>{4, 10, 9}));
  EXPECT_EQ(ThumbnailReductions(8000, 6000, std::vector<Size>{{1080, 1350}, {320, 320}, {330, 330}}),
            (std::vector<int32_t>{1, 4}));
  EXPECT_TRUE(ThumbnailReductions(8000, 6000, std::vector<Size>{}).empty());
}

}  // namespace
}  // namespace imageio
}  // namespace findrect
