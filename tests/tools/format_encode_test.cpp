// SPDX-License-Identifier: Apache-2.0
// The WebP encoder and the EXIF orientation reset, read back through the
// decoders.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "findrect/imageio/exif_rewrite.h"
#include "findrect/imageio/image_decode.h"
#include "findrect/imageio/image_encode.h"
#include "findrect/imageio/webp_decode.h"
#include "findrect/imageio/webp_encode.h"
#include "test_pictures.h"
#include "findrect/imageio/exif_orientation.h"
#include "status_flag.h"

namespace findrect {
namespace imageio {
namespace {

std::vector<uint8_t> Rgb(const std::vector<uint32_t>& argb) {
  std::vector<uint8_t> out;
  for (uint32_t p : argb) out.insert(out.end(), {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)});
  return out;
}

TEST(WebpEncode, LosslessKeepsPixelsAndCarriesProfileAndExif) {
  const int32_t w = 41, h = 27;
  const std::vector<uint32_t> photo = testing::TestPhoto(w, h, 5);
  PictureMetadata metadata;
  metadata.icc.assign(300, 0x42);  // any bytes: the chunk is carried, not read
  metadata.exif = testing::ExifOrientationPayload(6, true);
  ASSERT_TRUE(ResetExifOrientation(&metadata.exif));
  std::vector<uint8_t> file;
  std::string error;
  ASSERT_TRUE(Ok(EncodeWebp(Rgb(photo).data(), w, h, 85, true, metadata, &file), &error)) << error;
  DecodedImage image;
  PictureMetadata back;
  ASSERT_TRUE(Ok(DecodeWebp(file.data(), file.size(), 1 << 20, &image, &back), &error)) << error;
  ASSERT_EQ(image.width, w);  // the reset orientation leaves the picture as it is
  EXPECT_TRUE(std::equal(photo.begin(), photo.end(), image.argb.begin()));
  EXPECT_EQ(back.icc, metadata.icc);
  EXPECT_EQ(back.exif, metadata.exif);

  std::vector<uint8_t> low, high;
  ASSERT_TRUE(Ok(EncodeWebp(Rgb(photo).data(), w, h, 10, false, {}, &low), &error)) << error;
  ASSERT_TRUE(Ok(EncodeWebp(Rgb(photo).data(), w, h, 95, false, {}, &high), &error)) << error;
  EXPECT_LT(low.size(), high.size());
  EXPECT_FALSE(Ok(EncodeWebp(Rgb(photo).data(), 16384, 1, 85, false, {}, &file), &error));
  EXPECT_TRUE(file.empty());
}

// The profile of a real photo goes through every output format and comes back
// from each decoder byte for byte; so does the EXIF where the decoder reads it.
TEST(EncodeImage, EveryFormatCarriesTheProfileAndQualityCounts) {
  const std::vector<uint8_t> chelsea = testing::ReadFile(std::string(FINDRECT_TEST_DATA) + "/chelsea.png");
  DecodedImage photo;
  PictureMetadata metadata;
  std::string error;
  ASSERT_TRUE(Ok(DecodeImage(chelsea.data(), chelsea.size(), 1 << 20, &photo, &metadata), &error)) << error;
  ASSERT_GT(metadata.icc.size(), 128u);
  EXPECT_EQ(std::string(metadata.icc.begin() + 36, metadata.icc.begin() + 40), "acsp");
  metadata.exif = testing::ExifOrientationPayload(1, false);
  const std::vector<uint8_t> rgb = ArgbToRgb(photo.argb.data(), photo.argb.size());
  const RasterView view{photo.width, photo.height, 3, rgb.data()};
  struct Case {
    ImageFormat format;
    bool exifReadBack;
  };
  for (const Case c : {Case{ImageFormat::Jpeg, true}, Case{ImageFormat::Png, false}, Case{ImageFormat::Webp, true}}) {
    SCOPED_TRACE(static_cast<int>(c.format));
    EncodeOptions options;
    options.quality = 85;
    options.metadata = &metadata;
    std::vector<uint8_t> file;
    ASSERT_TRUE(Ok(EncodeImage(view, c.format, options, &file), &error)) << error;
    DecodedImage back;
    PictureMetadata kept;
    ASSERT_TRUE(Ok(DecodeImage(file.data(), file.size(), 1 << 20, &back, &kept), &error)) << error;
    EXPECT_EQ(back.width, photo.width);
    EXPECT_EQ(kept.icc, metadata.icc);
    if (c.exifReadBack) {
      EXPECT_EQ(kept.exif, metadata.exif);
    }
    std::vector<uint8_t> plain;
    ASSERT_TRUE(Ok(EncodeImage(view, c.format, EncodeOptions{}, &plain), &error)) << error;
    ASSERT_TRUE(Ok(DecodeImage(plain.data(), plain.size(), 1 << 20, &back, &kept), &error)) << error;
    EXPECT_TRUE(kept.icc.empty() && kept.exif.empty()) << "metadata is written only when given";
  }
  // Quality and progressive scans change the JPEG; a quality outside 1..100 is refused.
  EncodeOptions low, progressive;
  low.quality = 20;
  progressive.progressive = true;
  std::vector<uint8_t> a, b, c;
  ASSERT_TRUE(Ok(EncodeImage(view, ImageFormat::Jpeg, EncodeOptions{}, &a), &error));
  ASSERT_TRUE(Ok(EncodeImage(view, ImageFormat::Jpeg, low, &b), &error));
  ASSERT_TRUE(Ok(EncodeImage(view, ImageFormat::Jpeg, progressive, &c), &error));
  EXPECT_LT(b.size(), a.size());
  EXPECT_NE(a, c);
  const uint8_t progressiveFrame[2] = {0xFF, 0xC2};  // SOF2
  EXPECT_NE(std::search(c.begin(), c.end(), progressiveFrame, progressiveFrame + 2), c.end());
  low.quality = 0;
  EXPECT_FALSE(Ok(EncodeImage(view, ImageFormat::Jpeg, low, &a), &error));
}

TEST(ExifRewrite, OrientationBecomesOneInEitherByteOrder) {
  for (bool bigEndian : {false, true}) {
    for (int orientation : {1, 3, 6, 8}) {
      std::vector<uint8_t> exif = testing::ExifOrientationPayload(orientation, bigEndian);
      ASSERT_EQ(ReadExifOrientation(exif.data(), exif.size()), orientation);
      const size_t size = exif.size();
      ASSERT_TRUE(ResetExifOrientation(&exif));
      EXPECT_EQ(ReadExifOrientation(exif.data(), exif.size()), 1);
      EXPECT_EQ(exif.size(), size);
    }
  }
  // Cut inside IFD0, or not EXIF at all: nothing is written out of bounds.
  std::vector<uint8_t> cut = testing::ExifOrientationPayload(6, false);
  cut.resize(cut.size() - 6);
  const std::vector<uint8_t> before = cut;
  EXPECT_TRUE(ResetExifOrientation(&cut));
  EXPECT_EQ(cut, before);
  std::vector<uint8_t> text = {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!', '!', '!'};
  EXPECT_FALSE(ResetExifOrientation(&text));
}

}  // namespace
}  // namespace imageio
}  // namespace findrect
