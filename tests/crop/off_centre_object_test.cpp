// SPDX-License-Identifier: Apache-2.0
// The crops of every common ratio, found from one analysis, hold one clearly
// salient object placed away from the centre in both axes; a subject near an
// edge that the seed model loses is kept by the photo model.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "crop/crop_placement.h"
#include "findrect/findrect.h"

namespace findrect {
namespace {

struct Scene {
  int32_t width, height;
  std::vector<uint32_t> pixels;
  CropRect object;
};

// A muted, slightly textured field with one saturated square whose centre is
// at 7/8 across and 7/8 down (or mirrored), so a centred crop of any of the
// ratios misses it.
Scene OffCentreObject(int32_t width, int32_t height, bool mirrored) {
  Scene s{width, height, std::vector<uint32_t>(static_cast<size_t>(width) * height), {}};
  const int32_t side = std::min(width, height) / 8;
  const int32_t cx = mirrored ? width / 8 : width * 7 / 8;
  const int32_t cy = mirrored ? height / 8 : height * 7 / 8;
  s.object = CropRect{cx - side / 2, cy - side / 2, side, side};
  uint32_t seed = 12345;
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      seed = seed * 1664525u + 1013904223u;
      const uint32_t g = 110 + ((seed >> 24) & 7);
      uint32_t v = 0xFF000000u | g << 16 | g << 8 | (g + 6);
      if (Contains(s.object, CropRect{x, y, 1, 1})) v = 0xFFDC1E28u;
      s.pixels[static_cast<size_t>(y) * width + x] = v;
    }
  return s;
}

TEST(OffCentreObjectTest, EveryRatioHoldsTheObject) {
  const std::vector<AspectRatio> ratios = {{16, 9}, {4, 5}, {9, 16}, {3, 2}, {2, 3}, {1, 1}};
  const int32_t sizes[][2] = {{480, 360}, {360, 480}, {1999, 1500}, {1200, 1800}};
  for (const AnalysisModel model : {AnalysisModel::kSeed, AnalysisModel::kPhoto}) {
    SCOPED_TRACE(AnalysisModelName(model));
    for (const auto& size : sizes) {
      for (bool mirrored : {false, true}) {
        const Scene s = OffCentreObject(size[0], size[1], mirrored);
        Analysis analysis;
        ASSERT_TRUE(
            Analysis::Run(ArgbPicture(s.pixels.data(), s.width, s.height), {}, AnalysisOptions{model}, &analysis).ok());
        std::vector<Crop> crops;
        ASSERT_TRUE(analysis.FindCrops(ratios, &crops).ok());
        ASSERT_EQ(crops.size(), ratios.size());
        for (const Crop& crop : crops) {
          // Every shape here is large enough to hold the object somewhere.
          ASSERT_GE(crop.rect.width, s.object.width);
          ASSERT_GE(crop.rect.height, s.object.height);
          EXPECT_TRUE(Contains(crop.rect, s.object))
              << s.width << "x" << s.height << (mirrored ? " mirrored" : "") << " ratio "
              << FormatAspectRatio(crop.aspect) << " crop " << crop.rect.x << "," << crop.rect.y << " "
              << crop.rect.width << "x" << crop.rect.height;
        }
        // The focus lies on the object.
        const FocusPoint focus = analysis.Focus();
        EXPECT_TRUE(Contains(s.object, CropRect{focus.x, focus.y, 1, 1}))
            << s.width << "x" << s.height << " focus " << focus.x << "," << focus.y;
      }
    }
  }
}

// Boosts steer every ratio, not only the square: on a flat field each shape
// goes to the boosted corner, whichever way it slides.
TEST(OffCentreObjectTest, BoostsSteerEveryRatio) {
  const int32_t width = 900, height = 600;
  std::vector<uint32_t> flat(static_cast<size_t>(width) * height, 0xFF707070u);
  const std::vector<AspectRatio> ratios = {{16, 9}, {4, 5}, {9, 16}, {2, 1}, {1, 1}};
  for (const AnalysisModel model : {AnalysisModel::kSeed, AnalysisModel::kPhoto}) {
    for (const CropRect& boost : {CropRect{820, 520, 60, 60}, CropRect{20, 20, 60, 60}}) {
      Hints hints;
      hints.boosts.push_back(Boost{boost, 1.0});
      std::vector<Crop> crops;
      ASSERT_TRUE(LocateCrops(ArgbPicture(flat.data(), width, height), ratios, hints, AnalysisOptions{model}, &crops)
                      .ok());
      for (const Crop& crop : crops) {
        EXPECT_TRUE(Contains(crop.rect, boost))
            << AnalysisModelName(model) << " " << FormatAspectRatio(crop.aspect) << " crop " << crop.rect.x << ","
            << crop.rect.y << " misses the boost at " << boost.x;
      }
    }
  }
}


// A sharp, striped subject a few pixels from the left (or right) edge of a
// smooth ground with a soft, muted disc in the middle: the seed model's
// centre weight darkens the subject and every crop goes to the middle; the
// photo model keeps the subject in every shape (at the far edge too, which
// the seed's square never ranks).
Scene EdgeSubject(bool right) {
  const int32_t width = 320, height = 200;
  Scene s{width, height, std::vector<uint32_t>(static_cast<size_t>(width) * height), {}};
  s.object = CropRect{right ? width - 40 : 4, 82, 36, 36};
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      const int32_t ground = 90 + x * 60 / width;
      const int32_t d2 = (x - 160) * (x - 160) + (y - 100) * (y - 100);
      // The disc: full inside radius 30, fading linearly (in d^2) to the ground at 50.
      const int32_t t = d2 <= 900 ? 16 : d2 >= 2500 ? 0 : (2500 - d2) * 16 / 1600;
      int32_t r = ground + t * (70 - ground) / 16, g = ground + t * (110 - ground) / 16,
              b = ground + t * (150 - ground) / 16;
      if (Contains(s.object, CropRect{x, y, 1, 1})) {
        const bool stripe = ((x - s.object.x) / 2 + (y - s.object.y) / 2) % 2 == 0;
        r = stripe ? 230 : 250, g = stripe ? 40 : 200, b = stripe ? 30 : 40;
      }
      s.pixels[static_cast<size_t>(y) * width + x] = 0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
    }
  return s;
}

TEST(OffCentreObjectTest, ThePhotoModelKeepsASubjectNearTheEdgeThatTheSeedLoses) {
  const std::vector<AspectRatio> ratios = {{1, 1}, {4, 5}, {9, 16}, {2, 3}};
  for (bool right : {false, true}) {
    const Scene s = EdgeSubject(right);
    const PictureView view = ArgbPicture(s.pixels.data(), s.width, s.height);
    for (AnalysisModel model : {AnalysisModel::kSeed, AnalysisModel::kPhoto}) {
      std::vector<Crop> crops;
      ASSERT_TRUE(LocateCrops(view, ratios, {}, AnalysisOptions{model}, &crops).ok());
      for (const Crop& crop : crops) {
        EXPECT_EQ(Contains(crop.rect, s.object), model == AnalysisModel::kPhoto)
            << AnalysisModelName(model) << (right ? " right" : " left") << " " << FormatAspectRatio(crop.aspect)
            << " crop x " << crop.rect.x;
      }
    }
    Analysis photo;
    ASSERT_TRUE(Analysis::Run(view, {}, AnalysisOptions{AnalysisModel::kPhoto}, &photo).ok());
    EXPECT_EQ(photo.Model(), AnalysisModel::kPhoto);
    const FocusPoint focus = photo.Focus();
    EXPECT_TRUE(Contains(s.object, CropRect{focus.x, focus.y, 1, 1})) << "focus " << focus.x << "," << focus.y;
  }
}

}  // namespace
}  // namespace findrect
