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

// Encodes pictures with the project's own encoders and reads them back with its decoders, to check
// that pixels, colour profile and EXIF survive. Pixels start as ARGB, are packed to RGB for the
// encoder and return as ARGB from the decoder. Orientation links the two sides: the decoder turns
// a picture by its EXIF, so the payload is reset to 1, or made as 1, before it is written beside
// upright pixels. The last test checks that reset directly on the bytes.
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
  // Cut inside IFD0, or not EXIF at all: nothing is written out of bounds,
  // and a block whose IFD0 does not fit is to be dropped.
  std::vector<uint8_t> cut = testing::ExifOrientationPayload(6, false);
  cut.resize(cut.size() - 6);
  const std::vector<uint8_t> before = cut;
  EXPECT_FALSE(ResetExifOrientation(&cut));
  EXPECT_EQ(cut, before);
  std::vector<uint8_t> text = {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!', '!', '!'};
  EXPECT_FALSE(ResetExifOrientation(&text));
}

// What a lenient viewer reads as a JPEG's orientation: the first 0x0112
// entry of IFD0 or IFD1 that lies inside the block, whatever its entry count
// claims, as a SHORT or a LONG (1 when there is none).
std::vector<uint32_t> ViewerOrientations(const std::vector<uint8_t>& exif, bool bigEndian) {
  const uint8_t* t = exif.data() + 6;
  const size_t size = exif.size() - 6;
  auto u16 = [&](size_t at) { return bigEndian ? uint32_t(t[at] << 8 | t[at + 1]) : uint32_t(t[at + 1] << 8 | t[at]); };
  auto u32 = [&](size_t at) { return bigEndian ? (u16(at) << 16 | u16(at + 2)) : (u16(at + 2) << 16 | u16(at)); };
  std::vector<uint32_t> found;
  for (size_t ifd = u32(4), hops = 0; ifd != 0 && ifd + 2 <= size && hops < 2; ++hops) {
    const size_t count = u16(ifd);
    size_t i = 0;
    for (; i < count && ifd + 2 + (i + 1) * 12 <= size; ++i) {
      const size_t at = ifd + 2 + i * 12;
      if (u16(at) == 0x0112) found.push_back(u16(at + 2) == 4 ? u32(at + 8) : u16(at + 8));
    }
    const size_t next = ifd + 2 + count * 12;
    ifd = next + 4 <= size ? u32(next) : 0;
  }
  return found;
}

// The orientation reader and the rewriter walk the same IFDs and take the
// same forms of the tag: whatever the reader turned a picture by, the
// rewriter sets to 1, and a block it cannot make say upright everywhere a
// viewer may look is refused (the tool then drops it). The forms below are
// those where the two used to disagree.
TEST(ExifRewrite, WhatTheReaderTurnsByIsResetOrTheBlockDropped) {
  struct Case {
    const char* what;
    testing::ExifOrientationLayout layout;
    int read;         // what the reader turns the picture by
    bool resettable;  // false: the block is to be dropped
  };
  auto layout = [](uint16_t type, uint32_t count, uint16_t extra, bool thumbnail) {
    testing::ExifOrientationLayout l;
    l.type = type;
    l.count = count;
    l.extraEntries = extra;
    l.thumbnailIfd = thumbnail;
    return l;
  };
  const Case cases[] = {
      {"SHORT", layout(3, 1, 0, false), 6, true},
      {"LONG", layout(4, 1, 0, false), 6, true},
      {"LONG in both IFDs", layout(4, 1, 0, true), 6, true},
      {"two SHORTs", layout(3, 2, 0, false), 1, false},
      {"RATIONAL", layout(5, 1, 0, false), 1, false},
      {"IFD0 counting more entries than fit", layout(3, 1, 40, false), 1, false},
  };
  for (bool bigEndian : {false, true}) {
    for (const Case& c : cases) {
      testing::ExifOrientationLayout l = c.layout;
      l.bigEndian = bigEndian;
      std::vector<uint8_t> exif = testing::ExifOrientationPayload(l);
      EXPECT_EQ(ReadExifOrientation(exif.data(), exif.size()), c.read) << c.what;
      const std::vector<uint8_t> before = exif;
      EXPECT_EQ(ResetExifOrientation(&exif), c.resettable) << c.what;
      if (!c.resettable) continue;
      EXPECT_EQ(exif.size(), before.size()) << c.what;
      for (uint32_t o : ViewerOrientations(exif, bigEndian)) EXPECT_EQ(o, 1u) << c.what << (bigEndian ? " MM" : " II");
      EXPECT_FALSE(ViewerOrientations(exif, bigEndian).empty()) << c.what;
    }
  }
}

// The Exif IFD's pixel dimensions take the size of the picture the block
// goes into, in the block's byte order; a SHORT too small for it becomes a
// LONG; a block without them, or whose link to them does not fit, stays.
TEST(ExifRewrite, PixelSizeTakesEachPicturesOwn) {
  // Little-endian: IFD0 at 8 with the Exif IFD's link; the Exif IFD at 26
  // with PixelXDimension as a SHORT and PixelYDimension as a LONG.
  const auto le16 = [](std::vector<uint8_t>* b, uint32_t v) {
    b->push_back(static_cast<uint8_t>(v));
    b->push_back(static_cast<uint8_t>(v >> 8));
  };
  const auto le32 = [&](std::vector<uint8_t>* b, uint32_t v) {
    le16(b, v & 0xFFFF);
    le16(b, v >> 16);
  };
  const auto block = [&](uint32_t exifIfd) {
    std::vector<uint8_t> b = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0};
    le32(&b, 8);
    le16(&b, 1);
    le16(&b, 0x8769), le16(&b, 4), le32(&b, 1), le32(&b, exifIfd);
    le32(&b, 0);
    le16(&b, 2);
    le16(&b, 0xA002), le16(&b, 3), le32(&b, 1), le16(&b, 4000), le16(&b, 0);
    le16(&b, 0xA003), le16(&b, 4), le32(&b, 1), le32(&b, 3000);
    le32(&b, 0);
    return b;
  };
  const auto at16 = [](const std::vector<uint8_t>& b, size_t at) { return uint32_t(b[6 + at] | b[7 + at] << 8); };
  const auto at32 = [&](const std::vector<uint8_t>& b, size_t at) { return at16(b, at) | at16(b, at + 2) << 16; };
  std::vector<uint8_t> exif = block(26);
  ASSERT_TRUE(SetExifPixelSize(&exif, 1080, 1350));
  EXPECT_EQ(at16(exif, 28 + 2), 3u);  // still a SHORT
  EXPECT_EQ(at16(exif, 28 + 8), 1080u);
  EXPECT_EQ(at32(exif, 40 + 8), 1350u);
  ASSERT_TRUE(SetExifPixelSize(&exif, 70000, 40));
  EXPECT_EQ(at16(exif, 28 + 2), 4u);  // a LONG now
  EXPECT_EQ(at32(exif, 28 + 8), 70000u);
  EXPECT_EQ(at32(exif, 40 + 8), 40u);

  std::vector<uint8_t> pastTheEnd = block(4000);
  const std::vector<uint8_t> before = pastTheEnd;
  EXPECT_TRUE(SetExifPixelSize(&pastTheEnd, 10, 10));
  EXPECT_EQ(pastTheEnd, before);
  std::vector<uint8_t> orientationOnly = testing::ExifOrientationPayload(6, true);
  const std::vector<uint8_t> plain = orientationOnly;
  EXPECT_TRUE(SetExifPixelSize(&orientationOnly, 10, 10));
  EXPECT_EQ(orientationOnly, plain);
  std::vector<uint8_t> text = {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!', '!', '!'};
  EXPECT_FALSE(SetExifPixelSize(&text, 10, 10));
}

}  // namespace
}  // namespace imageio
}  // namespace findrect
