// SPDX-License-Identifier: Apache-2.0
// The WebP encoder and the EXIF orientation reset, read back through the
// decoders.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "findrect/imageio/exif_rewrite.h"
#include "findrect/imageio/webp_decode.h"
#include "findrect/imageio/webp_encode.h"
#include "test_pictures.h"
#include "findrect/imageio/exif_orientation.h"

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
  ASSERT_TRUE(EncodeWebp(Rgb(photo).data(), w, h, 85, true, metadata, &file, &error)) << error;
  DecodedImage image;
  PictureMetadata back;
  ASSERT_TRUE(DecodeWebp(file.data(), file.size(), 1 << 20, &image, &back, &error)) << error;
  ASSERT_EQ(image.width, w);  // the reset orientation leaves the picture as it is
  EXPECT_TRUE(std::equal(photo.begin(), photo.end(), image.argb.begin()));
  EXPECT_EQ(back.icc, metadata.icc);
  EXPECT_EQ(back.exif, metadata.exif);

  std::vector<uint8_t> low, high;
  ASSERT_TRUE(EncodeWebp(Rgb(photo).data(), w, h, 10, false, {}, &low, &error)) << error;
  ASSERT_TRUE(EncodeWebp(Rgb(photo).data(), w, h, 95, false, {}, &high, &error)) << error;
  EXPECT_LT(low.size(), high.size());
  EXPECT_FALSE(EncodeWebp(Rgb(photo).data(), 16384, 1, 85, false, {}, &file, &error));
  EXPECT_TRUE(file.empty());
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
