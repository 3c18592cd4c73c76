// SPDX-License-Identifier: Apache-2.0
// The public API through include/findrect/ alone: every pixel format, stride
// and the row reader give the same analysis; every refusal says why.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "findrect/findrect.h"
#include "photo_loader.h"
#include "pictures.h"

namespace findrect {
namespace {

using pictures::Picture;

Picture Photo(const char* name) {
  Picture p;
  std::string error;
  EXPECT_TRUE(pictures::LoadPhoto(std::string(FINDRECT_TEST_DATA) + "/" + name, &p, &error)) << error;
  return p;
}

// The picture's pixels as bytes of format, each row padded to strideBytes
// (0: packed) with bytes that must never be read as pixels. Alpha is set to
// a value of its own so that a format that read it would show.
std::vector<uint8_t> Bytes(const Picture& p, PixelFormat format, int64_t strideBytes) {
  const int64_t packed = static_cast<int64_t>(p.width) * BytesPerPixel(format);
  const int64_t stride = strideBytes != 0 ? strideBytes : packed;
  std::vector<uint8_t> out(static_cast<size_t>(stride * p.height), 0xA5);
  for (int32_t r = 0; r < p.height; ++r) {
    uint8_t* row = out.data() + r * stride;
    for (int32_t c = 0; c < p.width; ++c) {
      const uint32_t v = p.pixels[static_cast<size_t>(r) * p.width + c];
      const uint8_t red = uint8_t(v >> 16), green = uint8_t(v >> 8), blue = uint8_t(v);
      const uint8_t alpha = uint8_t(r * 7 + c);
      uint8_t* px = row + c * BytesPerPixel(format);
      switch (format) {
        case PixelFormat::kArgb32: {
          const uint32_t argb = uint32_t(alpha) << 24 | (v & 0xFFFFFFu);
          std::memcpy(px, &argb, 4);
          break;
        }
        case PixelFormat::kRgb8: px[0] = red, px[1] = green, px[2] = blue; break;
        case PixelFormat::kRgba8: px[0] = red, px[1] = green, px[2] = blue, px[3] = alpha; break;
        case PixelFormat::kBgra8: px[0] = blue, px[1] = green, px[2] = red, px[3] = alpha; break;
        case PixelFormat::kGrey8: px[0] = green; break;
      }
    }
  }
  return out;
}

// Grey pictures are taken as red = green = blue.
Picture AsGrey(const Picture& p) {
  Picture grey = p;
  for (uint32_t& v : grey.pixels) {
    const uint32_t g = (v >> 8) & 0xFF;
    v = 0xFF000000u | g << 16 | g << 8 | g;
  }
  return grey;
}

struct Result {
  std::vector<uint8_t> fused;
  std::vector<int32_t> labels;
  std::vector<CropRect> crops;
};

const std::vector<AspectRatio> kShapes = {{1, 1}, {16, 9}, {3, 4}, {2, 1}};

Result Analyse(const Analysis& a) {
  Result r{a.FusedMap(), a.SegmentLabels(), {}};
  std::vector<Crop> crops;
  EXPECT_TRUE(a.FindCrops(kShapes, &crops).ok());
  for (const Crop& c : crops) r.crops.push_back(c.rect);
  return r;
}

void ExpectSame(const Result& want, const Result& got, const std::string& what) {
  EXPECT_TRUE(want.fused == got.fused) << what << ": fused map differs";
  EXPECT_TRUE(want.labels == got.labels) << what << ": labels differ";
  ASSERT_EQ(want.crops.size(), got.crops.size()) << what;
  for (size_t i = 0; i < want.crops.size(); ++i) {
    const CropRect& a = want.crops[i];
    const CropRect& b = got.crops[i];
    EXPECT_TRUE(a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height)
        << what << ", ratio " << FormatAspectRatio(kShapes[i]) << ": " << b.x << "," << b.y << "," << b.width
        << "," << b.height << " instead of " << a.x << "," << a.y << "," << a.width << "," << a.height;
  }
}

// The same photo in every format, packed and padded, and through the row
// reader: the same working picture, so the same maps and crops, and 1:1 is
// LocateSquareCrop's.
TEST(PictureFormats, EveryFormatStrideAndTheRowReaderGiveTheSameAnalysis) {
  // coffee is 600 x 400: step 2, so skipped rows and columns matter.
  for (const char* name : {"coffee.png"}) {
    for (bool grey : {false, true}) {
      const Picture photo = grey ? AsGrey(Photo(name)) : Photo(name);
      ASSERT_GT(photo.width, 0);
      Analysis reference;
      ASSERT_TRUE(Analysis::Run(ArgbPicture(photo.pixels.data(), photo.width, photo.height), {}, &reference).ok());
      const Result want = Analyse(reference);
      int32_t x = -1, y = -1, w = -1, h = -1;
      LocateSquareCrop(photo.pixels.data(), photo.width, photo.height, &x, &y, &w, &h);
      const CropRect square = want.crops[0];
      EXPECT_TRUE(square.x == x && square.y == y && square.width == w && square.height == h) << name;

      // Grey bytes hold only the green of the colour picture: held against
      // the grey picture alone.
      std::vector<PixelFormat> formats = {PixelFormat::kArgb32, PixelFormat::kRgb8, PixelFormat::kRgba8,
                                          PixelFormat::kBgra8};
      if (grey) formats = {PixelFormat::kGrey8};
      for (PixelFormat format : formats) {
        const int64_t packed = static_cast<int64_t>(photo.width) * BytesPerPixel(format);
        // Packed, and padded by an odd number of bytes (unaligned rows).
        for (int64_t stride : {int64_t{0}, packed + 3}) {
          const std::vector<uint8_t> bytes = Bytes(photo, format, stride);
          const std::string what = std::string(name) + (grey ? " grey" : "") + ", format " +
                                   std::to_string(static_cast<int>(format)) + ", stride " + std::to_string(stride);
          PictureView view{bytes.data(), photo.width, photo.height, stride, format};
          Analysis a;
          ASSERT_TRUE(Analysis::Run(view, {}, &a).ok()) << what;
          ExpectSame(want, Analyse(a), what);
          std::vector<Crop> located;
          ASSERT_TRUE(LocateCrops(view, kShapes, {}, &located).ok()) << what;
          EXPECT_EQ(located[1].rect.x, want.crops[1].x) << what;

          // The row reader over the same bytes, asked only the rows the
          // working geometry names, in order.
          const int64_t rowBytes = stride != 0 ? stride : packed;
          const WorkingGeometry g = WorkingGeometryFor(photo.width, photo.height);
          std::vector<int32_t> asked;
          RowSource rows{photo.width, photo.height, format, [&](int32_t row, const void** data) {
                           asked.push_back(row);
                           *data = bytes.data() + row * rowBytes;
                           return Status::Ok();
                         }};
          Analysis b;
          ASSERT_TRUE(Analysis::Run(rows, {}, &b).ok()) << what;
          ExpectSame(want, Analyse(b), what + ", row reader");
          ASSERT_EQ(asked.size(), static_cast<size_t>(g.workingHeight)) << what;
          for (int32_t r = 0; r < g.workingHeight; ++r) EXPECT_EQ(asked[r], r * g.step) << what;
        }
      }
    }
  }
}

}  // namespace
}  // namespace findrect
