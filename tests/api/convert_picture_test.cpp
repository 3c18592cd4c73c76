// SPDX-License-Identifier: Apache-2.0
// ConvertPicture: every format in, every format out, at any stride, with
// the colours the analysis reads; and its refusals.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "findrect/findrect.h"

namespace {

using findrect::PixelFormat;

// Pixel (r, c) of a small test picture as red, green, blue.
void Colour(int32_t r, int32_t c, uint8_t rgb[3]) {
  rgb[0] = static_cast<uint8_t>(17 * r + 3 * c);
  rgb[1] = static_cast<uint8_t>(29 * c + 5);
  rgb[2] = static_cast<uint8_t>(7 * r * c + 11);
}

// The picture in format at stride bytes a row, alpha (where there is one) 0x40.
std::vector<uint8_t> Make(PixelFormat format, int32_t width, int32_t height, int64_t stride) {
  std::vector<uint8_t> bytes(static_cast<size_t>(stride * height), 0xEE);
  for (int32_t r = 0; r < height; ++r) {
    for (int32_t c = 0; c < width; ++c) {
      uint8_t rgb[3];
      Colour(r, c, rgb);
      if (format == PixelFormat::kGrey8) rgb[1] = rgb[2] = rgb[0];
      uint8_t* p = bytes.data() + r * stride + int64_t{c} * findrect::BytesPerPixel(format);
      switch (format) {
        case PixelFormat::kArgb32: {
          const uint32_t v = 0x40000000u | uint32_t{rgb[0]} << 16 | uint32_t{rgb[1]} << 8 | rgb[2];
          std::memcpy(p, &v, 4);
          break;
        }
        case PixelFormat::kRgb8: std::memcpy(p, rgb, 3); break;
        case PixelFormat::kRgba8: std::memcpy(p, rgb, 3); p[3] = 0x40; break;
        case PixelFormat::kBgra8: p[0] = rgb[2]; p[1] = rgb[1]; p[2] = rgb[0]; p[3] = 0x40; break;
        case PixelFormat::kGrey8: p[0] = rgb[0]; break;
      }
    }
  }
  return bytes;
}

TEST(ConvertPicture, EveryFormatAndStrideGivesTheSameColoursOpaque) {
  constexpr int32_t kWidth = 7, kHeight = 5;
  const PixelFormat in[] = {PixelFormat::kArgb32, PixelFormat::kRgb8, PixelFormat::kRgba8, PixelFormat::kBgra8,
                            PixelFormat::kGrey8};
  const PixelFormat out[] = {PixelFormat::kArgb32, PixelFormat::kRgb8, PixelFormat::kRgba8, PixelFormat::kBgra8};
  for (PixelFormat from : in) {
    for (int64_t pad : {0, 3}) {
      const int64_t stride = kWidth * findrect::BytesPerPixel(from) + pad;
      const std::vector<uint8_t> source = Make(from, kWidth, kHeight, stride);
      const findrect::PictureView view{source.data(), kWidth, kHeight, pad == 0 ? 0 : stride, from};
      for (PixelFormat to : out) {
        const int64_t outStride = kWidth * findrect::BytesPerPixel(to) + 5;  // odd padding, unaligned rows
        std::vector<uint8_t> got(static_cast<size_t>(outStride * kHeight), 0x11);
        ASSERT_TRUE(findrect::ConvertPicture(view, to, outStride, got.data()).ok());
        for (int32_t r = 0; r < kHeight; ++r) {
          for (int32_t c = 0; c < kWidth; ++c) {
            uint8_t rgb[3];
            Colour(r, c, rgb);
            if (from == PixelFormat::kGrey8) rgb[1] = rgb[2] = rgb[0];
            const uint8_t* p = got.data() + r * outStride + int64_t{c} * findrect::BytesPerPixel(to);
            uint8_t seen[4] = {p[0], p[1], p[2], 0xFF};  // red, green, blue, alpha
            if (to == PixelFormat::kArgb32) {
              uint32_t argb = 0;
              std::memcpy(&argb, p, 4);
              seen[0] = static_cast<uint8_t>(argb >> 16);
              seen[1] = static_cast<uint8_t>(argb >> 8);
              seen[2] = static_cast<uint8_t>(argb);
              seen[3] = static_cast<uint8_t>(argb >> 24);
            } else if (to == PixelFormat::kBgra8) {
              seen[0] = p[2];
              seen[2] = p[0];
              seen[3] = p[3];
            } else if (to == PixelFormat::kRgba8) {
              seen[3] = p[3];
            }
            EXPECT_EQ(seen[0], rgb[0]);
            EXPECT_EQ(seen[1], rgb[1]);
            EXPECT_EQ(seen[2], rgb[2]);
            EXPECT_EQ(seen[3], 0xFF) << "alpha is written opaque";
          }
          // The padding after each row is left alone.
          const uint8_t* pad0 = got.data() + r * outStride + kWidth * findrect::BytesPerPixel(to);
          EXPECT_EQ(pad0[0], 0x11);
        }
      }
    }
  }
}

TEST(ConvertPicture, RefusesWhatItCannotWrite) {
  const uint32_t pixels[4] = {0, 0, 0, 0};
  const findrect::PictureView view = findrect::ArgbPicture(pixels, 2, 2);
  uint8_t out[64];
  EXPECT_EQ(findrect::ConvertPicture(view, PixelFormat::kGrey8, 0, out).code(),
            findrect::StatusCode::kInvalidArgument);
  EXPECT_EQ(findrect::ConvertPicture(view, static_cast<PixelFormat>(9), 0, out).code(),
            findrect::StatusCode::kInvalidArgument);
  EXPECT_EQ(findrect::ConvertPicture(view, PixelFormat::kRgb8, 0, nullptr).code(),
            findrect::StatusCode::kInvalidArgument);
  const findrect::Status shortRows = findrect::ConvertPicture(view, PixelFormat::kRgb8, 5, out);
  EXPECT_EQ(shortRows.code(), findrect::StatusCode::kInvalidArgument);
  EXPECT_NE(shortRows.message().find("below a row of 6"), std::string::npos) << shortRows.message();
  const findrect::Status empty = findrect::ConvertPicture(findrect::ArgbPicture(pixels, 0, 2), PixelFormat::kRgb8, 0, out);
  EXPECT_EQ(empty.message(), findrect::CheckPicture(findrect::ArgbPicture(pixels, 0, 2)).message());
}

}  // namespace
