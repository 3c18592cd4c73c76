// SPDX-License-Identifier: Apache-2.0
// DecodeImage, the EXIF orientation reader and the encoder, on pictures made
// here with libpng and libjpeg.
#include <gtest/gtest.h>

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

#include "test_pictures.h"
#include "findrect/imageio/exif_orientation.h"
#include "findrect/imageio/image_decode.h"
#include "findrect/imageio/image_encode.h"

namespace findrect {
namespace imageio {
namespace {

using testing::EncodePng;
using testing::PngPicture;

// Builds pictures in memory, runs them through the decoders, the header and EXIF readers and the
// encoder, and compares the results with values computed separately. PNG pixels must match exactly
// the colours written, JPEG pixels must match libjpeg's own output or come close to the source.
// The sampled decode and the header reader are held against the full decode, in their results and
// in their error texts. Most tests go through Decode with this limit on width times height; the
// limit test passes its own.
constexpr uint64_t kLimit = 250000000;

// DecodeImage's answer as a flag and its message; every failure of these
// pictures in memory is one of the file.
bool Decode(const std::vector<uint8_t>& bytes, DecodedImage* image, std::string* error,
            uint64_t limit = kLimit) {
  const Status status = DecodeImage(bytes.data(), bytes.size(), limit, image);
  *error = status.message();
  if (!status.ok()) {
    EXPECT_EQ(status.code(), StatusCode::kInvalidArgument) << status.message();
  }
  return status.ok();
}

// The arguments are not masked: a value above 255 would spill into the next channel. Alpha is
// fixed at 255, so comparing whole pixels also checks that decoded pixels are opaque.
uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) { return 0xFF000000u | r << 16 | g << 8 | b; }

// Each PNG layout is written with known samples; the decoder must give back
// the 8-bit RGB colours they stand for, whatever the layout.
struct PngCase {
  const char* name;
  int colourType;
  // Bits per sample, or per palette index; below 8, several pixels share a byte.
  int bitDepth;
  bool interlaced;
  // Fills PngPicture::transparency, but leaves the expected colours as they are: transparent
  // pixels must keep their own colour.
  bool withTransparency;
};

class PngLayouts : public ::testing::TestWithParam<PngCase> {};

TEST_P(PngLayouts, DecodeToTheSameRgb) {
  const PngCase& p = GetParam();
  PngPicture picture;
  picture.width = 13;  // odd sizes leave Adam7 passes partly empty
  picture.height = 9;
  picture.colourType = p.colourType;
  picture.bitDepth = p.bitDepth;
  picture.interlaced = p.interlaced;
  // The number of values a sample can take, 2 for 1 bit and 16 for 4 bits. It stops at 256, since
  // 16-bit samples are worked out separately below.
  const int levels = 1 << std::min(p.bitDepth, 8);
  if (p.colourType == PNG_COLOR_TYPE_PALETTE) {
    for (int i = 0; i < levels; ++i) {
      // The casts wrap modulo 256, so entry 2 is (79, 233, 182). The factor 37 is odd, which gives
      // all 256 entries a different red and makes a wrong index show.
      picture.paletteRgb.insert(picture.paletteRgb.end(),
                             {uint8_t(i * 37 + 5), uint8_t(255 - i * 11), uint8_t(i * 91)});
    }
    // One alpha per palette entry, for the first two entries only. Their pixels are still expected
    // in the plain palette colour, so blending with a background would fail.
    if (p.withTransparency) picture.transparency = {0, 128};
  } else if (p.withTransparency) {
    picture.transparency = {0, 0};  // grey 0 transparent
  }
  std::vector<uint32_t> expected;
  for (uint32_t y = 0; y < picture.height; ++y) {
    std::vector<uint8_t> row;
    uint32_t bits = 0;
    int nbits = 0;
    // With 4-bit samples, 0xA and then 0x3 make bits 0xA3 and nbits 8, and the byte 0xA3 is
    // written. Bits already written stay in the upper part of the accumulator, where the cast to
    // uint8_t cuts them off.
    auto packSample = [&](uint32_t v) {  // samples below 8 bits are packed high bit first
      bits = bits << p.bitDepth | v;
      nbits += p.bitDepth;
      while (nbits >= 8) {
        row.push_back(static_cast<uint8_t>(bits >> (nbits - 8)));
        nbits -= 8;
      }
    };
    for (uint32_t x = 0; x < picture.width; ++x) {
      const uint32_t r8 = (x * 19 + y * 7) & 255, g8 = (x * 3 + y * 29) & 255, b8 = (x * y * 5) & 255;
      // Varies along the row but never enters the expected colours, so the decoder has to drop
      // alpha, not multiply or blend by it.
      const uint32_t alpha = (x * 41) & 255;
      if (p.colourType == PNG_COLOR_TYPE_PALETTE) {
        // The remainder keeps the index inside the palette, and the factor 3 shifts the pattern
        // from row to row, so that rows in the wrong order are noticed.
        const uint32_t index = (x + 3 * y) % static_cast<uint32_t>(levels);
        packSample(index);
        const uint8_t* e = &picture.paletteRgb[3 * index];
        expected.push_back(Rgb(e[0], e[1], e[2]));
      } else if ((p.colourType & PNG_COLOR_MASK_COLOR) == 0) {
        const uint32_t level = (x * 5 + y * 3) % static_cast<uint32_t>(p.bitDepth == 16 ? 65536 : levels);
        // Times 257 repeats the byte: level 84 becomes 21588, or 0x5454, and the rounded division
        // below brings it back to 84.
        const uint32_t sample = p.bitDepth == 16 ? level * 257 % 65536 : level;
        // Below 16 bits the division is exact, because 1, 3, 15 and 255 all divide 255: level 1 of
        // a 2-bit picture becomes 85. Rounding therefore can't blur a wrong scale.
        const uint32_t grey = p.bitDepth == 16 ? (sample * 255 + 32767) / 65535
                                               : level * 255 / static_cast<uint32_t>(levels - 1);
        if (p.bitDepth == 16) {
          row.insert(row.end(), {uint8_t(sample >> 8), uint8_t(sample)});
        } else {
          packSample(level);
        }
        if (p.colourType & PNG_COLOR_MASK_ALPHA) {
          if (p.bitDepth == 16) row.insert(row.end(), {uint8_t(alpha), 0});
          else row.push_back(static_cast<uint8_t>(alpha));
        }
        expected.push_back(Rgb(grey, grey, grey));
      } else {
        for (uint32_t v : {r8, g8, b8}) {
          // With both bytes equal, keeping the high byte and scaling by 255/65535 give the same
          // result, so either way of reducing to 8 bits passes.
          if (p.bitDepth == 16) row.insert(row.end(), {uint8_t(v), uint8_t(v)});  // v * 257
          else row.push_back(static_cast<uint8_t>(v));
        }
        if (p.colourType & PNG_COLOR_MASK_ALPHA) {
          if (p.bitDepth == 16) row.insert(row.end(), {uint8_t(alpha), 7});
          else row.push_back(static_cast<uint8_t>(alpha));
        }
        expected.push_back(Rgb(r8, g8, b8));
      }
    }
    // PNG rows start on a byte boundary. 13 one-bit pixels leave 5 bits over, which move up by 3
    // so that the unused bits are the low ones.
    if (nbits > 0) row.push_back(static_cast<uint8_t>(bits << (8 - nbits)));
    picture.rows.push_back(row);
  }
  DecodedImage image;
  std::string error;
  ASSERT_TRUE(Decode(EncodePng(picture), &image, &error)) << error;
  EXPECT_EQ(image.width, 13);
  EXPECT_EQ(image.height, 9);
  ASSERT_EQ(image.argb.size(), expected.size());
  // Stops at the first wrong pixel and names it as x,y, since one misread row would otherwise
  // report them by the hundred.
  for (size_t i = 0; i < expected.size(); ++i) {
    ASSERT_EQ(image.argb[i], expected[i]) << "pixel " << i % 13 << "," << i / 13;
  }
}

// The table covers each colour type, the small bit depths and both interlaced and plain files. The
// last argument turns PngCase::name into the test's name, so a new case needs a unique name
// without spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(
    Png, PngLayouts,
    ::testing::Values(PngCase{"rgb8", PNG_COLOR_TYPE_RGB, 8, false, false},
                      PngCase{"rgb8_interlaced", PNG_COLOR_TYPE_RGB, 8, true, false},
                      PngCase{"rgb16", PNG_COLOR_TYPE_RGB, 16, false, false},
                      PngCase{"rgba8", PNG_COLOR_TYPE_RGBA, 8, false, false},
                      PngCase{"rgba16_interlaced", PNG_COLOR_TYPE_RGBA, 16, true, false},
                      PngCase{"grey1", PNG_COLOR_TYPE_GRAY, 1, false, false},
                      PngCase{"grey2_interlaced", PNG_COLOR_TYPE_GRAY, 2, true, false},
                      PngCase{"grey4_trns", PNG_COLOR_TYPE_GRAY, 4, false, true},
                      PngCase{"grey8", PNG_COLOR_TYPE_GRAY, 8, false, false},
                      PngCase{"grey16", PNG_COLOR_TYPE_GRAY, 16, false, false},
                      PngCase{"grey_alpha8", PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, false},
                      PngCase{"palette1", PNG_COLOR_TYPE_PALETTE, 1, false, false},
                      PngCase{"palette4_trns", PNG_COLOR_TYPE_PALETTE, 4, false, true},
                      PngCase{"palette8_interlaced", PNG_COLOR_TYPE_PALETTE, 8, true, true}),
    [](const ::testing::TestParamInfo<PngCase>& info) { return std::string(info.param.name); });

// A 64 x 32 JPEG with four solid quadrants, stored red | green over blue | white.
std::vector<uint32_t> Quadrants() {
  // The colour edges lie at x = 32 and y = 16, multiples of 16, so no JPEG block mixes two
  // colours, even with halved chroma.
  std::vector<uint32_t> px(64 * 32);
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 64; ++x) {
      const bool right = x >= 32, bottom = y >= 16;
      px[y * 64 + x] = !bottom ? (right ? Rgb(0, 255, 0) : Rgb(255, 0, 0))
                               : (right ? Rgb(255, 255, 255) : Rgb(0, 0, 255));
    }
  }
  return px;
}

// Names a colour with room for JPEG loss: a channel counts as full above 200 and as absent below
// 55. (250, 3, 0) is 'R'; anything in between gives '?', which matches no expected string.
char ColourName(uint32_t argb) {
  const int r = (argb >> 16) & 255, g = (argb >> 8) & 255, b = argb & 255;
  auto high = [](int v) { return v > 200; };
  auto low = [](int v) { return v < 55; };
  if (high(r) && high(g) && high(b)) return 'W';
  if (high(r) && low(g) && low(b)) return 'R';
  if (low(r) && high(g) && low(b)) return 'G';
  if (low(r) && low(g) && high(b)) return 'B';
  return '?';
}

struct OrientationCase {
  int orientation;
  // The size after turning; orientations 5 to 8 swap the sides of the stored 64 x 32.
  int32_t width, height;
  const char* quadrants;  // upright top-left, top-right, bottom-left, bottom-right
};

class JpegOrientation : public ::testing::TestWithParam<OrientationCase> {};

TEST_P(JpegOrientation, TurnsThePictureUpright) {
  const OrientationCase& c = GetParam();
  // EXIF may be written in either byte order, so the same turn is checked with both.
  for (bool bigEndian : {false, true}) {
    const std::vector<uint8_t> jpeg = testing::RgbJpeg(
        64, 32, Quadrants(), 95, testing::ExifOrientationPayload(c.orientation, bigEndian));
    DecodedImage image;
    std::string error;
    ASSERT_TRUE(Decode(jpeg, &image, &error)) << error;
    ASSERT_EQ(image.width, c.width);
    ASSERT_EQ(image.height, c.height);
    const int32_t w = image.width, h = image.height;
    // Looks at the middle of each quadrant, far from the edges where JPEG colours run into each
    // other. At 64 x 32 that is columns 16 and 48 in rows 8 and 24.
    const std::string seen = {ColourName(image.argb[(h / 4) * w + w / 4]),
                              ColourName(image.argb[(h / 4) * w + 3 * w / 4]),
                              ColourName(image.argb[(3 * h / 4) * w + w / 4]),
                              ColourName(image.argb[(3 * h / 4) * w + 3 * w / 4])};
    EXPECT_EQ(seen, c.quadrants) << "orientation " << c.orientation << (bigEndian ? " MM" : " II");
  }
}

// Orientation 6 shows the stored picture turned clockwise: the stored bottom left, blue, comes to
// the top left and red to the top right, hence "BRWG". The values 0 and 9 are outside EXIF's 1 to
// 8 and must leave the picture as stored.
INSTANTIATE_TEST_SUITE_P(Exif, JpegOrientation,
                         ::testing::Values(OrientationCase{1, 64, 32, "RGBW"},
                                           OrientationCase{2, 64, 32, "GRWB"},
                                           OrientationCase{3, 64, 32, "WBGR"},
                                           OrientationCase{4, 64, 32, "BWRG"},
                                           OrientationCase{5, 32, 64, "RBGW"},
                                           OrientationCase{6, 32, 64, "BRWG"},
                                           OrientationCase{7, 32, 64, "WGBR"},
                                           OrientationCase{8, 32, 64, "GWRB"},
                                           OrientationCase{9, 64, 32, "RGBW"},
                                           OrientationCase{0, 64, 32, "RGBW"}),
                         [](const ::testing::TestParamInfo<OrientationCase>& info) {
                           return "orientation" + std::to_string(info.param.orientation);
                         });

TEST(DecodeImage, GreyJpegBecomesEqualRgb) {
  std::vector<uint8_t> grey(40 * 24);
  // Five bands of 0, 50, 100, 150 and 200, each 8 columns wide like a JPEG block, so each block is
  // flat and loses very little.
  for (size_t i = 0; i < grey.size(); ++i) grey[i] = static_cast<uint8_t>(((i % 40) / 8) * 50);
  DecodedImage image;
  std::string error;
  ASSERT_TRUE(Decode(testing::GreyJpeg(40, 24, grey, 100), &image, &error)) << error;
  ASSERT_EQ(image.argb.size(), grey.size());
  for (size_t i = 0; i < grey.size(); ++i) {
    // Takes the blue byte as the grey level; the next check then requires red and green to equal
    // it and alpha to be 255.
    const uint32_t v = image.argb[i] & 255;
    ASSERT_EQ(image.argb[i], 0xFF000000u | v << 16 | v << 8 | v) << i;
    ASSERT_LE(std::abs(static_cast<int>(v) - grey[i]), 4) << i;
  }
}

// libjpeg's own R, G, B output at its default settings, read one row at a
// time and packed as ARGB: the decoder must give exactly these pixels however
// it reads the rows. The pictures are sound, so libjpeg's default error exit
// is never taken.
std::vector<uint32_t> LibjpegRgbPixels(const std::vector<uint8_t>& jpeg, int32_t* width, int32_t* height) {
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr err;
  // The error manager has to be in place before jpeg_create_decompress, which already reports its
  // own failures through it.
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_decompress(&cinfo);
  // libjpeg reads straight from the vector's memory, so jpeg must stay unchanged until the last
  // row is read.
  jpeg_mem_src(&cinfo, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
  jpeg_read_header(&cinfo, TRUE);
  // Goes between the two calls: jpeg_read_header sets a default colour space that would overwrite
  // an earlier choice, and jpeg_start_decompress fixes the output format.
  cinfo.out_color_space = JCS_RGB;
  jpeg_start_decompress(&cinfo);
  *width = static_cast<int32_t>(cinfo.output_width);
  *height = static_cast<int32_t>(cinfo.output_height);
  // output_width is final only after jpeg_start_decompress. Three bytes per pixel hold for grey
  // files too, as the output is RGB.
  std::vector<uint8_t> row(cinfo.output_width * 3);
  std::vector<uint32_t> argb;
  // jpeg_read_scanlines moves output_scanline on, which ends the loop. jpeg_finish_decompress may
  // be called only once the last row has been read.
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW rows[1] = {row.data()};
    jpeg_read_scanlines(&cinfo, rows, 1);
    for (size_t c = 0; c < cinfo.output_width; ++c) argb.push_back(Rgb(row[3 * c], row[3 * c + 1], row[3 * c + 2]));
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return argb;
}

struct JpegLayoutCase {
  const char* name;
  int32_t width, height;
  testing::JpegLayout layout;
};

TEST(DecodeImage, JpegPixelsAreLibjpegsRgbOutput) {
  // 37 x 23 is no multiple of a block in either direction, so the right and bottom blocks are
  // partly padding that must not reach the output. One pixel with {2, 2} is the extreme of this.
  const JpegLayoutCase cases[] = {
      {"444", 37, 23, {}},
      {"420", 37, 23, {2, 2}},
      {"422", 37, 23, {2, 1}},
      {"440", 37, 23, {1, 2}},
      {"411", 37, 23, {4, 1}},
      {"420_tall", 61, 150, {2, 2}},  // many reads, the last one short
      {"420_progressive", 61, 50, {2, 2, true}},
      {"420_restarts", 61, 50, {2, 2, false, 1}},
      {"rgb_stored", 37, 23, {1, 1, false, 0, true}},
      {"grey", 37, 23, {1, 1, false, 0, false, true}},
      {"grey_progressive", 61, 50, {1, 1, true, 0, false, true}},
      {"one_pixel", 1, 1, {2, 2}},
  };
  for (const JpegLayoutCase& c : cases) {
    std::vector<uint32_t> photo = testing::TestPhoto(c.width, c.height, 11);
    // Noise in the low four bits of each channel, up to 15 levels, makes neighbouring pixels
    // differ. In a smooth photo, a shifted row or a different chroma upsampling could stay hidden.
    for (size_t i = 0; i < photo.size(); ++i) photo[i] ^= static_cast<uint32_t>(i * 2654435761u) & 0x0F0F0F;
    const std::vector<uint8_t> jpeg = testing::LayoutJpeg(c.width, c.height, photo, 85, c.layout);
    int32_t w = 0, h = 0;
    const std::vector<uint32_t> expected = LibjpegRgbPixels(jpeg, &w, &h);
    DecodedImage image;
    std::string error;
    ASSERT_TRUE(Decode(jpeg, &image, &error)) << c.name << ": " << error;
    ASSERT_EQ(image.width, w) << c.name;
    ASSERT_EQ(image.height, h) << c.name;
    ASSERT_EQ(image.argb.size(), expected.size()) << c.name;
    for (size_t i = 0; i < expected.size(); ++i) {
      ASSERT_EQ(image.argb[i], expected[i]) << c.name << ", pixel " << i % w << "," << i / w;
    }
  }
}

// Every step-th pixel of every step-th row of an upright picture, as red,
// green, blue bytes.
std::vector<uint8_t> EveryStepth(const DecodedImage& image, int32_t step) {
  std::vector<uint8_t> rgb;
  // The divisions round down: 45 x 29 with step 4 gives 11 columns and 7 rows, and column 44 and
  // row 28 are left out although they are multiples of 4. The step must not be 0.
  for (int32_t r = 0; r < image.height / step; ++r) {
    for (int32_t c = 0; c < image.width / step; ++c) {
      const uint32_t v = image.argb[static_cast<size_t>(r) * step * image.width + c * step];
      rgb.insert(rgb.end(), {uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
    }
  }
  return rgb;
}

struct SampledInput {
  std::string name;
  int orientation;
  std::vector<uint8_t> bytes;
};

// A 45 x 29 picture (odd sizes: the last rows and columns are left out of the
// samples, and blocks are partial) in every orientation and every road
// through the decoder: JPEG strips, PNG rows, an interlaced PNG decoded whole.
std::vector<SampledInput> SampledInputs(std::vector<uint32_t>* pixels) {
  const int32_t w = 45, h = 29;
  std::vector<uint32_t> photo = testing::TestPhoto(w, h, 4);
  for (size_t i = 0; i < photo.size(); ++i) photo[i] ^= static_cast<uint32_t>(i * 40503u) & 0x1F1F1F;
  if (pixels != nullptr) *pixels = photo;
  using Input = SampledInput;
  std::vector<Input> inputs;
  for (int o = 1; o <= 8; ++o) {
    const std::vector<uint8_t> exif = testing::ExifOrientationPayload(o, o % 2 == 0);
    inputs.push_back({"420 orientation " + std::to_string(o), o, testing::LayoutJpeg(w, h, photo, 90, {2, 2}, exif)});
    inputs.push_back({"cmyk orientation " + std::to_string(o), o,
                      testing::LayoutJpeg(w, h, photo, 90, {1, 1, false, 0, false, false, true}, exif)});
  }
  inputs.push_back({"grey", 1, testing::LayoutJpeg(w, h, photo, 90, {1, 1, false, 0, false, true})});
  inputs.push_back({"png", 1, testing::RgbPng(w, h, photo)});
  for (bool interlaced : {false, true}) {
    testing::PngPicture rgba16;  // read row by row, or whole when interlaced
    rgba16.width = w;
    rgba16.height = h;
    rgba16.colourType = 6;
    rgba16.bitDepth = 16;
    rgba16.interlaced = interlaced;
    for (int32_t r = 0; r < h; ++r) {
      std::vector<uint8_t> row;
      for (int32_t c = 0; c < w; ++c) {
        const uint32_t v = photo[r * w + c];
        for (uint32_t sample : {v >> 16 & 255, v >> 8 & 255, v & 255, 200u}) row.insert(row.end(), 2, uint8_t(sample));
      }
      rgba16.rows.push_back(row);
    }
    inputs.push_back({interlaced ? "png rgba16 adam7" : "png rgba16", 1, testing::EncodePng(rgba16)});
  }
  return inputs;
}

// The sampled decode must take exactly the pixels of the full, upright one,
// for every orientation, layout and step, and fail where it fails.
TEST(DecodeSampledImage, TakesTheFullDecodesPixels) {
  const int32_t w = 45, h = 29;
  std::vector<uint32_t> photo;
  for (const SampledInput& in : SampledInputs(&photo)) {
    DecodedImage full;
    std::string error;
    ASSERT_TRUE(Decode(in.bytes, &full, &error)) << in.name << ": " << error;
    PictureHeader header;
    ASSERT_TRUE(ReadPictureHeader(in.bytes.data(), in.bytes.size(), kLimit, &header).ok()) << in.name;
    EXPECT_EQ(header.width, full.width) << in.name;
    EXPECT_EQ(header.height, full.height) << in.name;
    EXPECT_EQ(header.progressive, in.name.find("adam7") != std::string::npos) << in.name;
    for (int32_t step : {1, 2, 3, 4, 29, 0}) {
      int32_t seenWidth = 0, seenHeight = 0;
      const StepChooser choose = [&](int32_t width, int32_t height) {
        seenWidth = width;
        seenHeight = height;
        return step;
      };
      SampledImage sampled;
      const Status status = DecodeSampledImage(in.bytes.data(), in.bytes.size(), kLimit, choose, &sampled);
      ASSERT_TRUE(status.ok()) << in.name << ": " << status.message();
      EXPECT_EQ(seenWidth, full.width) << in.name;
      EXPECT_EQ(seenHeight, full.height) << in.name;
      EXPECT_EQ(sampled.width, full.width) << in.name;
      EXPECT_EQ(sampled.height, full.height) << in.name;
      EXPECT_EQ(sampled.step, step) << in.name;
      if (step == 0) {
        EXPECT_TRUE(sampled.rgb.empty()) << in.name;
        continue;
      }
      EXPECT_EQ(sampled.sampledWidth, full.width / step) << in.name;
      EXPECT_EQ(sampled.sampledHeight, full.height / step) << in.name;
      EXPECT_TRUE(sampled.rgb == EveryStepth(full, step)) << in.name << ", step " << step;
    }
  }

  // Broken pictures fail with the full decode's reason, sampled or not.
  const std::vector<uint8_t> jpeg = testing::LayoutJpeg(w, h, photo, 90, {2, 2});
  std::vector<uint8_t> flipped = jpeg;
  for (size_t i = jpeg.size() / 2; i < jpeg.size() / 2 + 16; ++i) flipped[i] ^= 0xFF;
  const std::vector<uint8_t> png = testing::RgbPng(w, h, photo);
  const std::vector<std::vector<uint8_t>> broken = {
      std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + jpeg.size() * 2 / 3), flipped, {0xFF, 0xD8, 0xFF}, {},
      std::vector<uint8_t>(png.begin(), png.end() - 20)};
  for (const std::vector<uint8_t>& bytes : broken) {
    for (int32_t step : {1, 0}) {
      DecodedImage full;
      std::string fullError;
      EXPECT_FALSE(Decode(bytes, &full, &fullError));
      SampledImage sampled;
      const Status status =
          DecodeSampledImage(bytes.data(), bytes.size(), kLimit, [&](int32_t, int32_t) { return step; }, &sampled);
      EXPECT_EQ(status.code(), StatusCode::kInvalidArgument);
      EXPECT_EQ(status.message(), fullError);
      EXPECT_EQ(sampled.width, 0);
      EXPECT_TRUE(sampled.rgb.empty());
    }
  }
}

// The reduced copy kept in the same pass holds the mean of each block of the
// upright picture, the blocks laid from the stored picture's first pixel
// (so an axis the orientation runs backwards starts with a partial block),
// and the picture's metadata comes along as DecodeImage keeps it.
TEST(DecodeSampledImage, KeepsTheBlockMeansOfTheUprightPicture) {
  // Orientations that run the upright x and y axes against the stored ones.
  const std::vector<int> backwardsX = {2, 3, 6, 7}, backwardsY = {3, 4, 7, 8};
  auto backwards = [](const std::vector<int>& list, int o) { return std::find(list.begin(), list.end(), o) != list.end(); };
  for (const SampledInput& in : SampledInputs(nullptr)) {
    DecodedImage full;
    PictureMetadata fullMetadata;
    ASSERT_TRUE(DecodeImage(in.bytes.data(), in.bytes.size(), kLimit, &full, &fullMetadata).ok()) << in.name;
    // One pass keeps a copy for each factor asked; none when none is.
    for (const std::vector<int32_t>& factors : {std::vector<int32_t>{1, 2, 3, 7, 45, 300}, std::vector<int32_t>{}}) {
      SCOPED_TRACE(in.name + ", " + std::to_string(factors.size()) + " factors");
      std::vector<ReducedImage> copies;
      PictureMetadata metadata;
      SampledExtras extras;
      extras.reduced = &copies;
      extras.metadata = &metadata;
      int32_t seenWidth = 0, seenHeight = 0;
      extras.chooseFactor = [&](int32_t width, int32_t height) {
        seenWidth = width;
        seenHeight = height;
        return factors;
      };
      SampledImage sampled;
      const Status decoded =
          DecodeSampledImage(in.bytes.data(), in.bytes.size(), kLimit, [](int32_t, int32_t) { return 2; }, extras,
                             &sampled);
      ASSERT_TRUE(decoded.ok()) << decoded.message();
      EXPECT_EQ(seenWidth, full.width);
      EXPECT_EQ(seenHeight, full.height);
      EXPECT_EQ(metadata.icc, fullMetadata.icc);
      EXPECT_EQ(metadata.exif, fullMetadata.exif);
      ASSERT_EQ(copies.size(), factors.size());
      for (size_t i = 0; i < factors.size(); ++i) {
        const ReducedImage& reduced = copies[i];
        const int32_t factor = factors[i];
        SCOPED_TRACE("factor " + std::to_string(factor));
        EXPECT_EQ(reduced.fullWidth, full.width);
        EXPECT_EQ(reduced.fullHeight, full.height);
        ASSERT_EQ(reduced.factor, factor);
        const int32_t across = (full.width + factor - 1) / factor, down = (full.height + factor - 1) / factor;
        ASSERT_EQ(reduced.width, across);
        ASSERT_EQ(reduced.height, down);
        EXPECT_EQ(reduced.originX, backwards(backwardsX, in.orientation) ? full.width - across * factor : 0);
        EXPECT_EQ(reduced.originY, backwards(backwardsY, in.orientation) ? full.height - down * factor : 0);
        ASSERT_EQ(reduced.argb.size(), static_cast<size_t>(across) * down);
        for (int32_t by = 0; by < down; ++by) {
          for (int32_t bx = 0; bx < across; ++bx) {
            uint64_t sum[3] = {0, 0, 0}, count = 0;
            for (int32_t y = std::max(0, reduced.originY + by * factor);
                 y < std::min(full.height, reduced.originY + (by + 1) * factor); ++y) {
              for (int32_t x = std::max(0, reduced.originX + bx * factor);
                   x < std::min(full.width, reduced.originX + (bx + 1) * factor); ++x) {
                const uint32_t v = full.argb[static_cast<size_t>(y) * full.width + x];
                sum[0] += v >> 16 & 255;
                sum[1] += v >> 8 & 255;
                sum[2] += v & 255;
                ++count;
              }
            }
            ASSERT_GT(count, 0u);
            const uint32_t mean = Rgb(static_cast<uint32_t>((sum[0] + count / 2) / count),
                                      static_cast<uint32_t>((sum[1] + count / 2) / count),
                                      static_cast<uint32_t>((sum[2] + count / 2) / count));
            ASSERT_EQ(reduced.argb[static_cast<size_t>(by) * across + bx], mean) << "block " << bx << "," << by;
          }
        }
      }
    }
  }
  // A picture that fails leaves no copy behind.
  std::vector<uint32_t> photo;
  const std::vector<uint8_t> jpeg = SampledInputs(&photo)[0].bytes;
  std::vector<ReducedImage> copies(1);
  SampledExtras extras;
  extras.reduced = &copies;
  extras.chooseFactor = [](int32_t, int32_t) { return std::vector<int32_t>{2}; };
  SampledImage sampled;
  EXPECT_FALSE(DecodeSampledImage(jpeg.data(), jpeg.size() * 2 / 3, kLimit, [](int32_t, int32_t) { return 2; },
                                  extras, &sampled)
                   .ok());
  EXPECT_TRUE(copies.empty());
}

// A header that DecodeImage refuses is refused as it is, before any pixel.
TEST(ReadPictureHeader, RefusesWhatTheDecoderRefuses) {
  const std::vector<std::vector<uint8_t>> bad = {
      {}, {'G', 'I', 'F', '8'}, testing::PngHeaderOnly(0, 10), testing::PngHeaderOnly(100000, 100000),
      {0xFF, 0xD8, 0xFF, 0xE0, 0x00}};
  for (const std::vector<uint8_t>& bytes : bad) {
    DecodedImage full;
    std::string fullError;
    EXPECT_FALSE(Decode(bytes, &full, &fullError));
    PictureHeader header;
    const Status status = ReadPictureHeader(bytes.data(), bytes.size(), kLimit, &header);
    EXPECT_EQ(status.code(), StatusCode::kInvalidArgument);
    EXPECT_EQ(status.message(), fullError);
    EXPECT_EQ(header.width, 0);
  }
  // The claim alone: a 65-byte file says 1 x 250,000,000.
  const std::vector<uint8_t> claim = testing::PngHeaderOnly(1, 250000000);
  PictureHeader header;
  ASSERT_TRUE(ReadPictureHeader(claim.data(), claim.size(), kLimit, &header).ok());
  EXPECT_EQ(header.width, 1);
  EXPECT_EQ(header.height, 250000000);
}

TEST(ExifReader, ReadsOnlyWellFormedPayloads) {
  const std::vector<uint8_t> good = testing::ExifOrientationPayload(6, true);
  EXPECT_EQ(ReadExifOrientation(good.data(), good.size()), 6);
  // No EXIF at all reads as 1, upright, the same answer that damaged payloads get below.
  EXPECT_EQ(ReadExifOrientation(nullptr, 0), 1);

  // Changes one byte of the good big-endian payload, so that a result of 1 can be put down to that
  // byte alone. Writing 0x7F at offset 12 turns the IFD0 offset 8 into 0x7F08, or 32520, far past
  // the end.
  struct Mutation {
    const char* what;
    size_t offset;
    uint8_t value;
  };
  // Offsets into the payload: 6 TIFF byte order, 8 magic, 10..13 IFD0 offset,
  // 14 entry count, 28 orientation tag, 30 type.
  const Mutation mutations[] = {
      {"not Exif", 0, 'e'},          {"unknown byte order", 6, 'X'},
      {"bad magic", 9, 43},          {"IFD0 past the end", 12, 0x7F},
      {"no entries", 15, 0},         {"tag is not orientation", 29, 0x13},
      {"type is not SHORT or LONG", 31, 2},   {"orientation 9", 37, 9},
  };
  for (const Mutation& m : mutations) {
    std::vector<uint8_t> bad = good;
    bad[m.offset] = m.value;
    EXPECT_EQ(ReadExifOrientation(bad.data(), bad.size()), 1) << m.what;
  }
  // Every cut-short payload must be read within its bounds (ASan checks the
  // reads of a copy that ends exactly at the cut).
  for (size_t n = 0; n < good.size(); ++n) {
    std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
    const int o = ReadExifOrientation(cut.data(), cut.size());
    // The orientation entry takes 12 bytes from offset 28, so it is complete only from 40 bytes
    // on; any shorter cut must read as 1.
    EXPECT_TRUE(o == 1 || (o == 6 && n >= 40)) << "cut at " << n;
  }
}

// Inputs that must be refused with a reason, never decoded into pixels.
TEST(DecodeImage, RefusesBadInput) {
  const std::vector<uint32_t> photo = testing::TestPhoto(64, 48, 3);
  const std::vector<uint8_t> png = testing::RgbPng(64, 48, photo);
  const std::vector<uint8_t> jpeg = testing::RgbJpeg(64, 48, photo, 90);
  std::vector<uint8_t> flippedPng = png;
  // Damages the middle of the file, well behind the header, so the size still reads correctly and
  // the fault appears only while decoding pixels.
  for (size_t i = png.size() / 2; i < png.size() / 2 + 8; ++i) flippedPng[i] ^= 0x5A;
  std::vector<uint8_t> flippedJpeg = jpeg;
  for (size_t i = jpeg.size() / 2; i < jpeg.size() / 2 + 16; ++i) flippedJpeg[i] ^= 0xFF;

  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    // A part of the expected message. Broken data is matched by its format's name alone, which
    // leaves the library's own wording free to change.
    const char* reason;
  };
  const Case cases[] = {
      {"empty", {}, "empty file"},
      {"text", {'h', 'e', 'l', 'l', 'o', '\n'}, "not a JPEG"},
      {"JPEG signature only", {0xFF, 0xD8, 0xFF}, "JPEG"},
      {"truncated JPEG", std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + jpeg.size() * 2 / 3), "JPEG"},
      {"corrupt JPEG", flippedJpeg, "JPEG"},
      {"truncated PNG", std::vector<uint8_t>(png.begin(), png.begin() + png.size() * 2 / 3), "PNG"},
      {"flipped PNG bytes", flippedPng, "PNG"},
      {"PNG claiming 100000 x 100000", testing::PngHeaderOnly(100000, 100000), "over the limit"},
      {"PNG of width 0", testing::PngHeaderOnly(0, 10), "PNG"},
  };
  for (const Case& c : cases) {
    DecodedImage image;
    // A leftover value, to prove that a failed decode resets the image and does not merely leave
    // it untouched.
    image.width = 7;
    std::string error;
    EXPECT_FALSE(Decode(c.bytes, &image, &error)) << c.what;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
    EXPECT_EQ(image.width, 0) << c.what;
    EXPECT_TRUE(image.argb.empty()) << c.what;
  }
}

TEST(DecodeImage, PixelLimitCountsWidthTimesHeight) {
  const std::vector<uint8_t> png = testing::RgbPng(20, 10, testing::TestPhoto(20, 10, 1));
  const std::vector<uint8_t> jpeg = testing::RgbJpeg(20, 10, testing::TestPhoto(20, 10, 1), 90);
  for (const auto* bytes : {&png, &jpeg}) {
    DecodedImage image;
    std::string error;
    // 20 x 10 is 200 pixels: a limit of 200 accepts the picture and 199 refuses it, with the size
    // in the message.
    EXPECT_TRUE(Decode(*bytes, &image, &error, 200)) << error;
    EXPECT_FALSE(Decode(*bytes, &image, &error, 199));
    EXPECT_NE(error.find("20x10"), std::string::npos) << error;
  }
}

TEST(DecodeImage, EveryCutOfAPictureFailsCleanly) {
  const std::vector<uint32_t> photo = testing::TestPhoto(24, 16, 5);
  for (const std::vector<uint8_t>& whole :
       {testing::RgbPng(24, 16, photo), testing::RgbJpeg(24, 16, photo, 80)}) {
    // Tries lengths 0, 7, 14 and so on, always short of the whole file, which would decode.
    for (size_t n = 0; n < whole.size(); n += 7) {
      const std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
      DecodedImage image;
      std::string error;
      // libjpeg by itself only warns when data ends early and fills in the rest, so a cut JPEG has
      // to be turned into a failure by the decoder.
      EXPECT_FALSE(Decode(cut, &image, &error)) << "cut at " << n << " of " << whole.size();
      EXPECT_FALSE(error.empty());
    }
  }
}

TEST(EncodeImage, PngRoundTripsAndJpegComesClose) {
  const std::vector<uint32_t> photo = testing::TestPhoto(33, 17, 9);
  const std::vector<uint8_t> rgb = ArgbToRgb(photo.data(), photo.size());
  std::vector<uint8_t> grey(33 * 17);
  for (size_t i = 0; i < grey.size(); ++i) grey[i] = static_cast<uint8_t>(i * 7);

  for (ImageFormat format : {ImageFormat::Png, ImageFormat::Jpeg}) {
    for (int channels : {1, 3}) {
      const RasterView view{33, 17, channels, channels == 1 ? grey.data() : rgb.data()};
      std::vector<uint8_t> bytes;
      std::string error;
      ASSERT_TRUE(EncodeImage(view, format, &bytes).ok());
      DecodedImage back;
      ASSERT_TRUE(Decode(bytes, &back, &error)) << error;
      ASSERT_EQ(back.width, 33);
      ASSERT_EQ(back.height, 17);
      int worst = 0;
      double total = 0;
      for (size_t i = 0; i < back.argb.size(); ++i) {
        for (int ch = 0; ch < 3; ++ch) {
          const int want = channels == 1 ? grey[i] : rgb[3 * i + ch];
          const int got = static_cast<int>((back.argb[i] >> (16 - 8 * ch)) & 255);
          worst = std::max(worst, std::abs(want - got));
          total += std::abs(want - got);
        }
      }
      if (format == ImageFormat::Png) {
        EXPECT_EQ(worst, 0) << "PNG, " << channels << " channels";
      } else {
        // Lossy, and sharp edges suffer most: bound the mean error.
        EXPECT_LE(total / (3.0 * back.argb.size()), 10.0) << "JPEG, " << channels << " channels";
      }
    }
  }
  std::vector<uint8_t> bytes;
  EXPECT_EQ(EncodeImage(RasterView{0, 5, 3, rgb.data()}, ImageFormat::Png, &bytes).code(),
            StatusCode::kInvalidArgument);
}

TEST(EncodeImage, FormatFollowsTheExtension) {
  struct Case {
    const char* name;
    bool known;
    ImageFormat format;
  };
  // Upper and lower case count as the same. A name needs a dot before the extension, so "png" is
  // unknown, and the dot has to be in the last part of the path, so "dir.png/file" is too.
  for (const Case& c : {Case{"a.png", true, ImageFormat::Png}, Case{"A.PNG", true, ImageFormat::Png},
                        Case{"x/b.jpg", true, ImageFormat::Jpeg}, Case{"b.JPEG", true, ImageFormat::Jpeg},
                        Case{"b.gif", false, ImageFormat::Png}, Case{"png", false, ImageFormat::Png},
                        Case{"dir.png/file", false, ImageFormat::Png}}) {
    ImageFormat format = ImageFormat::Png;
    EXPECT_EQ(FormatFromFileName(c.name, &format), c.known) << c.name;
    // For unknown names the format in the table is just a filler, so it is not compared.
    if (c.known) {
      EXPECT_EQ(format, c.format) << c.name;
    }
  }
}

}  // namespace
}  // namespace imageio
}  // namespace findrect
