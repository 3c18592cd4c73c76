// SPDX-License-Identifier: Apache-2.0
// The WebP, HEIF and TIFF decoders and the format sniffing, on pictures made
// here with each format's own library.
#include <gtest/gtest.h>

#include <libheif/heif.h>
#include <tiffio.h>
#include <unistd.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "findrect/findrect.h"
#include "findrect/imageio/exif_orientation.h"
#include "findrect/imageio/format_sniff.h"
#include "findrect/imageio/heif_decode.h"
#include "findrect/imageio/image_decode.h"
#include "findrect/imageio/image_encode.h"
#include "findrect/imageio/tiff_decode.h"
#include "findrect/imageio/webp_decode.h"
#include "findrect/imageio/webp_encode.h"
#include "test_pictures.h"
#include "status_flag.h"

namespace findrect {
namespace imageio {
namespace {

// Makes small pictures with libwebp, libtiff and libheif, decodes them again and compares pixels,
// sizes, orientations and error texts. Helper functions turn ARGB pixels into whole files in
// memory, and the tests hand those bytes to the sniffer, the decoders and the header probes.
// Lossless files are compared exactly, while the lossy HEIF ones are compared by flat colour areas
// within a tolerance. The last two tests use the decoder as the reference: a probe has to report
// the same size and orientation, or refuse with the same message.
constexpr uint64_t kLimit = 250000000;

// The length is passed by hand because these literals hold zero bytes, at which a plain C string
// would end. It has to match the literal: "RIFF", four size bytes, "WEBP" and "VP8L" make 16.
std::vector<uint8_t> Bytes(const char* text, size_t n) {
  return std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(text), reinterpret_cast<const uint8_t*>(text) + n);
}

TEST(FormatSniff, FirstBytesNameTheFormat) {
  struct Case {
    std::vector<uint8_t> head;
    PictureFormat format;
  };
  // The box sizes are literals of their own, joined to the text that follows, because a hex escape
  // takes in every hex digit after it: "\x18ftyp" would read the f as part of the number. In the
  // first HEIF case 0x18 is 24, the length of the whole box and of the array.
  const Case cases[] = {
      {{0xFF, 0xD8, 0xFF, 0xE0}, PictureFormat::Jpeg},
      {{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}, PictureFormat::Png},
      {Bytes("RIFF\x10\0\0\0WEBPVP8L", 16), PictureFormat::Webp},
      {Bytes("RIFF\x10\0\0\0WAVEfmt ", 16), PictureFormat::Unknown},
      {Bytes("II*\0\x08\0\0\0", 8), PictureFormat::Tiff},
      {Bytes("MM\0*\0\0\0\x08", 8), PictureFormat::Tiff},
      {Bytes("II+\0\x08\0\0\0", 8), PictureFormat::Tiff},
      {Bytes("\0\0\0\x18" "ftypheic\0\0\0\0mif1heic", 24), PictureFormat::Heif},
      {Bytes("\0\0\0\x1c" "ftypavif\0\0\0\0avifmif1miaf", 28), PictureFormat::Heif},
      // A major brand of its own, HEIF only among the compatible ones.
      {Bytes("\0\0\0\x14" "ftypmiaf\0\0\0\0mif1", 20), PictureFormat::Heif},
      {Bytes("\0\0\0\x18" "ftypisom\0\0\0\0isomavc1", 24), PictureFormat::Unknown},
      // A box size that runs past the end of the file.
      {Bytes("\0\0\1\0" "ftypisom\0\0\0\0mif1", 20), PictureFormat::Unknown},
      {Bytes("GIF89a", 6), PictureFormat::Unknown},
      {{0xFF, 0xD8}, PictureFormat::Unknown},
      {{}, PictureFormat::Unknown},
  };
  for (const Case& c : cases) {
    // The last case is an empty vector, whose data() may be null, so the sniffer has to look at
    // the size before it reads a byte.
    EXPECT_EQ(SniffFormat(c.head.data(), c.head.size()), c.format)
        << "for " << std::string(c.head.begin(), c.head.end());
  }
}

// Packs each pixel into three bytes and drops the alpha: 0xFF102030 becomes 10 20 30. A test that
// compares decoded pixels with their source therefore needs a source whose alpha is the one the
// decoder fills in.
std::vector<uint8_t> Rgb(const std::vector<uint32_t>& argb) {
  std::vector<uint8_t> out;
  for (uint32_t p : argb) out.insert(out.end(), {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)});
  return out;
}

std::vector<uint8_t> LosslessWebp(int32_t w, int32_t h, const std::vector<uint32_t>& argb) {
  const std::vector<uint8_t> rgb = Rgb(argb);
  uint8_t* encoded = nullptr;
  // The rows have no padding, so the stride is w * 3. libwebp allocates the output itself, which
  // is why it is copied before WebPFree. A failed encode returns 0 and gives an empty vector.
  const size_t n = WebPEncodeLosslessRGB(rgb.data(), w, h, w * 3, &encoded);
  std::vector<uint8_t> out(encoded, encoded + n);
  WebPFree(encoded);
  return out;
}

TEST(WebpDecode, LosslessGivesThePixelsBackAndBadDataIsRefused) {
  const int32_t w = 37, h = 23;
  const std::vector<uint32_t> photo = testing::TestPhoto(w, h, 7);
  const std::vector<uint8_t> file = LosslessWebp(w, h, photo);
  ASSERT_EQ(SniffFormat(file.data(), file.size()), PictureFormat::Webp);
  DecodedImage image;
  std::string error;
  ASSERT_TRUE(Ok(DecodeWebp(file.data(), file.size(), kLimit, &image, nullptr), &error)) << error;
  ASSERT_EQ(image.width, w);
  ASSERT_EQ(image.height, h);
  EXPECT_TRUE(std::equal(photo.begin(), photo.end(), image.argb.begin()));

  EXPECT_FALSE(Ok(DecodeWebp(file.data(), file.size(), uint64_t{w} * h - 1, &image, nullptr), &error));
  EXPECT_NE(error.find("over the limit"), std::string::npos) << error;
  EXPECT_TRUE(image.argb.empty());
  std::vector<uint8_t> cut(file.begin(), file.begin() + file.size() / 2);
  EXPECT_FALSE(Ok(DecodeWebp(cut.data(), cut.size(), kLimit, &image, nullptr), &error));
  EXPECT_EQ(error.rfind("WebP: ", 0), 0u) << error;
  std::vector<uint8_t> garbage = file;
  for (size_t i = 40; i < garbage.size(); ++i) garbage[i] ^= 0x5A;
  EXPECT_FALSE(Ok(DecodeWebp(garbage.data(), garbage.size(), kLimit, &image, nullptr), &error));
}

// libwebp writes a picture whole, so sampling holds it too, as RGB: the
// samples must be the full decode's pixels, lossy (whose colour conversion
// the RGB output shares) and lossless.
TEST(WebpDecode, SamplingTakesTheFullDecodesPixels) {
  const int32_t w = 45, h = 29;
  const std::vector<uint32_t> photo = testing::TestPhoto(w, h, 8);
  std::vector<uint8_t> lossy;
  std::string error;
  ASSERT_TRUE(Ok(EncodeImage(RasterView{w, h, 3, Rgb(photo).data()}, ImageFormat::Webp, &lossy), &error)) << error;
  for (const std::vector<uint8_t>& file : {lossy, LosslessWebp(w, h, photo)}) {
    DecodedImage full;
    ASSERT_TRUE(Ok(DecodeWebp(file.data(), file.size(), kLimit, &full, nullptr), &error)) << error;
    for (int32_t step : {1, 2, 5}) {
      SampledImage sampled;
      ASSERT_TRUE(Ok(DecodeSampledImage(file.data(), file.size(), kLimit, [&](int32_t, int32_t) { return step; },
                                     &sampled), &error))
          << error;
      ASSERT_EQ(sampled.sampledWidth, w / step);
      ASSERT_EQ(sampled.sampledHeight, h / step);
      for (int32_t r = 0; r < sampled.sampledHeight; ++r) {
        for (int32_t c = 0; c < sampled.sampledWidth; ++c) {
          const uint32_t p = full.argb[static_cast<size_t>(r * step) * w + c * step];
          const uint8_t* s = sampled.rgb.data() + 3 * (static_cast<size_t>(r) * sampled.sampledWidth + c);
          ASSERT_EQ((uint32_t{s[0]} << 16 | uint32_t{s[1]} << 8 | s[2]), p & 0xFFFFFF) << step << ": " << r << "," << c;
        }
      }
    }
  }
}

// A TIFF written by libtiff into a temporary file, read back as bytes: in
// strips of rowsPerStrip rows, or in tiles of tileSide x tileSide, with the
// samples of a pixel together or each in a plane of its own.
struct TiffLayout {
  uint16_t photometric = PHOTOMETRIC_RGB;
  uint16_t samples = 3;
  uint16_t bits = 8;
  uint16_t orientation = ORIENTATION_TOPLEFT;
  uint16_t compression = COMPRESSION_LZW;
  std::vector<uint16_t> palette;  // red, then green, then blue, 1 << bits each
  uint32_t rowsPerStrip = 4;
  uint32_t tileSide = 0;  // 0: strips
  bool separate = false;
  std::vector<uint16_t> extraSamples;  // EXTRASAMPLE_* of each sample past the colours
};

std::vector<uint8_t> WriteTiff(int32_t w, int32_t h, const TiffLayout& layout, const std::vector<uint8_t>& rows) {
  char path[] = "/tmp/findrect-tiff-XXXXXX";
  const int fd = mkstemp(path);
  EXPECT_GE(fd, 0);
  close(fd);
  TIFF* t = TIFFOpen(path, "w");
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(w));
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(h));
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, layout.samples);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, layout.bits);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, layout.photometric);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, layout.separate ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_COMPRESSION, layout.compression);
  TIFFSetField(t, TIFFTAG_ORIENTATION, layout.orientation);
  if (!layout.extraSamples.empty()) {
    TIFFSetField(t, TIFFTAG_EXTRASAMPLES, static_cast<uint16_t>(layout.extraSamples.size()),
                 layout.extraSamples.data());
  }
  if (layout.tileSide == 0) {
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, layout.rowsPerStrip);
  } else {
    TIFFSetField(t, TIFFTAG_TILEWIDTH, layout.tileSide);
    TIFFSetField(t, TIFFTAG_TILELENGTH, layout.tileSide);
  }
  if (!layout.palette.empty()) {
    const size_t n = layout.palette.size() / 3;
    TIFFSetField(t, TIFFTAG_COLORMAP, layout.palette.data(), layout.palette.data() + n, layout.palette.data() + 2 * n);
  }
  // rows holds the pixels' samples together, packed as a contiguous row.
  const size_t rowBytes = rows.size() / h;
  const int planes = layout.separate ? layout.samples : 1;
  const size_t pixelBytes = layout.separate ? 1 : layout.samples;
  // Row y of one plane (bits of 8 or more only when separate).
  auto planeRow = [&](int32_t y, int p) {
    if (!layout.separate) return std::vector<uint8_t>(rows.begin() + y * rowBytes, rows.begin() + (y + 1) * rowBytes);
    std::vector<uint8_t> out(w);
    for (int32_t x = 0; x < w; ++x) out[x] = rows[y * rowBytes + x * layout.samples + p];
    return out;
  };
  for (int p = 0; p < planes; ++p) {
    if (layout.tileSide == 0) {
      for (int32_t y = 0; y < h; ++y) {
        std::vector<uint8_t> row = planeRow(y, p);
        TIFFWriteScanline(t, row.data(), static_cast<uint32_t>(y), static_cast<uint16_t>(p));
      }
      continue;
    }
    const uint32_t side = layout.tileSide;
    const size_t tileRowBytes = (side * layout.bits * pixelBytes + 7) / 8;
    for (uint32_t ty = 0; ty < static_cast<uint32_t>(h); ty += side) {
      for (uint32_t tx = 0; tx < static_cast<uint32_t>(w); tx += side) {
        std::vector<uint8_t> tile(tileRowBytes * side, 0);
        for (uint32_t r = 0; r < side && ty + r < static_cast<uint32_t>(h); ++r) {
          const std::vector<uint8_t> row = planeRow(static_cast<int32_t>(ty + r), p);
          const size_t from = tx * layout.bits * pixelBytes / 8;
          const size_t n = std::min(tileRowBytes, row.size() - from);
          std::memcpy(tile.data() + r * tileRowBytes, row.data() + from, n);
        }
        TIFFWriteTile(t, tile.data(), tx, ty, 0, static_cast<uint16_t>(p));
      }
    }
  }
  TIFFClose(t);
  std::vector<uint8_t> bytes = testing::ReadFile(path);
  std::remove(path);
  return bytes;
}

// What libtiff's own RGBA reader makes of a file's stored rows, top row
// first, as ARGB.
std::vector<uint32_t> LibtiffRgba(const std::vector<uint8_t>& file, int32_t w, int32_t h) {
  char path[] = "/tmp/findrect-tiff-XXXXXX";
  const int fd = mkstemp(path);
  EXPECT_GE(fd, 0);
  close(fd);
  testing::WriteFile(path, file);
  TIFF* t = TIFFOpen(path, "r");
  std::vector<uint32_t> raster(static_cast<size_t>(w) * h);
  EXPECT_TRUE(TIFFReadRGBAImageOriented(t, w, h, raster.data(), ORIENTATION_TOPLEFT, 1));
  TIFFClose(t);
  std::remove(path);
  for (uint32_t& p : raster) p = 0xFF000000u | TIFFGetR(p) << 16 | TIFFGetG(p) << 8 | TIFFGetB(p);
  return raster;
}

TEST(TiffDecode, AcceptedLayoutsGiveTheirColours) {
  const int32_t w = 9, h = 6;
  const std::vector<uint32_t> photo = testing::TestPhoto(w, h, 3);
  DecodedImage image;
  std::string error;

  const std::vector<uint8_t> rgb = WriteTiff(w, h, TiffLayout{}, Rgb(photo));
  ASSERT_EQ(SniffFormat(rgb.data(), rgb.size()), PictureFormat::Tiff);
  ASSERT_TRUE(Ok(DecodeTiff(rgb.data(), rgb.size(), kLimit, &image, nullptr), &error)) << error;
  ASSERT_EQ(image.width, w);
  EXPECT_TRUE(std::equal(photo.begin(), photo.end(), image.argb.begin()));

  std::vector<uint8_t> grey(w * h);
  for (size_t i = 0; i < grey.size(); ++i) grey[i] = static_cast<uint8_t>(i * 4);
  TiffLayout g;
  g.photometric = PHOTOMETRIC_MINISBLACK;
  g.samples = 1;
  g.compression = COMPRESSION_NONE;
  const std::vector<uint8_t> greyFile = WriteTiff(w, h, g, grey);
  ASSERT_TRUE(Ok(DecodeTiff(greyFile.data(), greyFile.size(), kLimit, &image, nullptr), &error)) << error;
  for (size_t i = 0; i < grey.size(); ++i) ASSERT_EQ(image.argb[i], 0xFF000000u | grey[i] * 0x010101u) << i;

  // 4-bit indices into a 16-bit colour map, two pixels a byte.
  TiffLayout p;
  p.photometric = PHOTOMETRIC_PALETTE;
  p.samples = 1;
  p.bits = 4;
  p.palette.resize(48);
  for (int i = 0; i < 16; ++i) {
    p.palette[i] = static_cast<uint16_t>(i * 17 * 257);
    p.palette[16 + i] = static_cast<uint16_t>((255 - i * 9) * 257);
    p.palette[32 + i] = static_cast<uint16_t>(i * 3 * 257);
  }
  const int32_t pw = 8;
  std::vector<uint8_t> packed(pw / 2 * h);
  for (size_t i = 0; i < packed.size(); ++i) packed[i] = static_cast<uint8_t>((2 * i % 16) << 4 | (2 * i + 1) % 16);
  const std::vector<uint8_t> paletteFile = WriteTiff(pw, h, p, packed);
  ASSERT_TRUE(Ok(DecodeTiff(paletteFile.data(), paletteFile.size(), kLimit, &image, nullptr), &error)) << error;
  for (size_t i = 0; i < image.argb.size(); ++i) {
    const uint32_t index = i % 16;
    ASSERT_EQ(image.argb[i], 0xFF000000u | (index * 17) << 16 | (255 - index * 9) << 8 | index * 3) << i;
  }
}

// Strips of any height (one strip being the whole picture), tiles that
// overhang the picture's edges, separate planes, packed indices: the row
// reader gives what libtiff's own RGBA reader gives, and sampling takes the
// whole decode's pixels.
TEST(TiffDecode, EveryStorageGivesLibtiffsColours) {
  const int32_t w = 37, h = 23;
  const std::vector<uint32_t> photo = testing::TestPhoto(w, h, 5);
  std::vector<uint8_t> rgb = Rgb(photo), rgba, grey;
  for (size_t i = 0; i < photo.size(); ++i) {
    rgba.insert(rgba.end(), {rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2], static_cast<uint8_t>(i * 7)});
    grey.push_back(rgb[3 * i + 1]);
  }
  // 2-bit indices, four to a byte, each row starting on a byte.
  const size_t packedRow = (w * 2 + 7) / 8;
  std::vector<uint8_t> packed(packedRow * h);
  for (size_t i = 0; i < packed.size(); ++i) packed[i] = static_cast<uint8_t>(i * 37);
  TiffLayout palette;
  palette.photometric = PHOTOMETRIC_PALETTE;
  palette.samples = 1;
  palette.bits = 2;
  palette.palette = {0, 30000, 65535, 1000, 200, 40000, 50000, 60000, 65535, 500, 5000, 50000};
  struct Case {
    const char* name;
    TiffLayout layout;
    const std::vector<uint8_t>* rows;
  };
  auto with = [](TiffLayout l, auto change) {
    change(l);
    return l;
  };
  const Case cases[] = {
      {"strips of 4", TiffLayout{}, &rgb},
      {"one strip", with(TiffLayout{}, [&](TiffLayout& l) { l.rowsPerStrip = h; }), &rgb},
      {"one raw strip", with(TiffLayout{}, [&](TiffLayout& l) { l.rowsPerStrip = h; l.compression = COMPRESSION_NONE; }), &rgb},
      {"deflate strips of 5", with(TiffLayout{}, [](TiffLayout& l) { l.rowsPerStrip = 5; l.compression = COMPRESSION_ADOBE_DEFLATE; }), &rgb},
      {"tiles", with(TiffLayout{}, [](TiffLayout& l) { l.tileSide = 16; }), &rgb},
      {"separate strips", with(TiffLayout{}, [](TiffLayout& l) { l.separate = true; l.rowsPerStrip = 6; }), &rgb},
      {"separate tiles", with(TiffLayout{}, [](TiffLayout& l) { l.separate = true; l.tileSide = 16; }), &rgb},
      {"unspecified extra sample", with(TiffLayout{}, [](TiffLayout& l) { l.samples = 4; l.extraSamples = {EXTRASAMPLE_UNSPECIFIED}; }), &rgba},
      {"grey", with(TiffLayout{}, [](TiffLayout& l) { l.photometric = PHOTOMETRIC_MINISBLACK; l.samples = 1; }), &grey},
      {"white is zero, tiles", with(TiffLayout{}, [](TiffLayout& l) { l.photometric = PHOTOMETRIC_MINISWHITE; l.samples = 1; l.tileSide = 16; }), &grey},
      {"palette", palette, &packed},
      {"palette tiles", with(palette, [](TiffLayout& l) { l.tileSide = 32; }), &packed},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> file = WriteTiff(w, h, c.layout, *c.rows);
    const std::vector<uint32_t> expected = LibtiffRgba(file, w, h);
    DecodedImage image;
    std::string error;
    ASSERT_TRUE(Ok(DecodeTiff(file.data(), file.size(), kLimit, &image, nullptr), &error)) << c.name << ": " << error;
    ASSERT_EQ(image.argb.size(), expected.size()) << c.name;
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), image.argb.begin())) << c.name;
    for (int32_t step : {1, 3}) {
      SampledImage sampled;
      ASSERT_TRUE(Ok(DecodeSampledImage(file.data(), file.size(), kLimit, [&](int32_t, int32_t) { return step; },
                                     &sampled), &error))
          << c.name << ": " << error;
      ASSERT_EQ(sampled.sampledWidth, w / step) << c.name;
      for (int32_t r = 0; r < sampled.sampledHeight; ++r) {
        for (int32_t col = 0; col < sampled.sampledWidth; ++col) {
          const uint32_t p = expected[static_cast<size_t>(r * step) * w + col * step];
          const uint8_t* s = sampled.rgb.data() + 3 * (static_cast<size_t>(r) * sampled.sampledWidth + col);
          ASSERT_EQ((uint32_t{s[0]} << 16 | uint32_t{s[1]} << 8 | s[2]), p & 0xFFFFFF) << c.name << " " << r << "," << col;
        }
      }
    }
  }
}

// One rule for alpha: the same pixels give the same picture, and so the
// same crop, as a PNG (straight colour, alpha dropped) and as a TIFF with
// unassociated alpha (its colour as stored, where libtiff's RGBA reader
// would premultiply it: black under alpha 0) or associated alpha (divided
// out). Columns are opaque, a fifth opaque and clear in thirds; the colours
// are multiples of 5, so that dividing by 51 / 255 is exact.
TEST(TiffDecode, AlphaFollowsTheRuleOfEveryDecoder) {
  const int32_t w = 150, h = 60;
  std::vector<uint32_t> photo = testing::TestPhoto(w, h, 9);
  std::vector<uint8_t> straight, associated;
  testing::PngPicture png, clearPng;
  png.width = clearPng.width = w;
  png.height = clearPng.height = h;
  png.colourType = clearPng.colourType = 6;  // RGBA
  for (int32_t y = 0; y < h; ++y) {
    std::vector<uint8_t> row, clearRow;
    for (int32_t x = 0; x < w; ++x) {
      uint32_t& p = photo[static_cast<size_t>(y) * w + x];
      const uint8_t alpha = x < w / 3 ? 255 : x < 2 * w / 3 ? 51 : 0;
      uint8_t c[3] = {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)};
      for (uint8_t& v : c) v = static_cast<uint8_t>(v - v % 5);
      p = 0xFF000000u | uint32_t{c[0]} << 16 | uint32_t{c[1]} << 8 | c[2];
      for (uint8_t v : c) {
        straight.push_back(v);
        associated.push_back(static_cast<uint8_t>(v * alpha / 255));
        row.push_back(v);
        clearRow.push_back(alpha == 0 ? 0 : v);  // all that associated alpha can hold
      }
      straight.push_back(alpha);
      associated.push_back(alpha);
      row.push_back(alpha);
      clearRow.push_back(alpha);
    }
    png.rows.push_back(row);
    clearPng.rows.push_back(clearRow);
  }
  TiffLayout unassociated;
  unassociated.samples = 4;
  unassociated.extraSamples = {EXTRASAMPLE_UNASSALPHA};
  TiffLayout premultiplied = unassociated;
  premultiplied.extraSamples = {EXTRASAMPLE_ASSOCALPHA};
  struct Case {
    const char* name;
    std::vector<uint8_t> png, tiff;
  };
  const Case cases[] = {{"unassociated", testing::EncodePng(png), WriteTiff(w, h, unassociated, straight)},
                        {"associated", testing::EncodePng(clearPng), WriteTiff(w, h, premultiplied, associated)}};
  for (const Case& c : cases) {
    DecodedImage fromPng, fromTiff;
    std::string error;
    ASSERT_TRUE(Ok(DecodeImage(c.png.data(), c.png.size(), kLimit, &fromPng), &error)) << error;
    ASSERT_TRUE(Ok(DecodeImage(c.tiff.data(), c.tiff.size(), kLimit, &fromTiff), &error)) << c.name << ": " << error;
    ASSERT_EQ(fromTiff.argb.size(), fromPng.argb.size());
    EXPECT_TRUE(std::equal(fromPng.argb.begin(), fromPng.argb.end(), fromTiff.argb.begin())) << c.name;
    Crop crops[2];
    const DecodedImage* decoded[2] = {&fromPng, &fromTiff};
    for (int i = 0; i < 2; ++i) {
      Analysis analysis;
      ASSERT_TRUE(Analysis::Run(ArgbPicture(decoded[i]->argb.data(), w, h), Hints{}, &analysis).ok());
      ASSERT_TRUE(analysis.FindCrop(AspectRatio{1, 1}, &crops[i]).ok());
    }
    EXPECT_EQ(crops[1].rect.x, crops[0].rect.x) << c.name;
  }
  // The straight picture keeps every colour, even under alpha 0.
  DecodedImage image;
  std::string error;
  ASSERT_TRUE(Ok(DecodeImage(cases[0].tiff.data(), cases[0].tiff.size(), kLimit, &image), &error));
  EXPECT_TRUE(std::equal(photo.begin(), photo.end(), image.argb.begin()));
}

TEST(TiffDecode, OrientationTagTurnsThePictureUpright) {
  // Stored 3 wide, 2 high; orientation 6 (rows stored from the right side)
  // is shown rotated a quarter turn clockwise, 2 wide and 3 high.
  const std::vector<uint32_t> stored = {0xFF010101, 0xFF020202, 0xFF030303, 0xFF040404, 0xFF050505, 0xFF060606};
  TiffLayout layout;
  layout.orientation = ORIENTATION_RIGHTTOP;
  const std::vector<uint8_t> file = WriteTiff(3, 2, layout, Rgb(stored));
  DecodedImage image;
  std::string error;
  ASSERT_TRUE(Ok(DecodeTiff(file.data(), file.size(), kLimit, &image, nullptr), &error)) << error;
  ASSERT_EQ(image.width, 2);
  ASSERT_EQ(image.height, 3);
  const std::vector<uint32_t> upright = {0xFF040404, 0xFF010101, 0xFF050505, 0xFF020202, 0xFF060606, 0xFF030303};
  EXPECT_TRUE(std::equal(upright.begin(), upright.end(), image.argb.begin()));
}

TEST(TiffDecode, OtherLayoutsLimitsAndDamageAreRefused) {
  DecodedImage image;
  std::string error;
  TiffLayout deep;
  deep.bits = 16;
  const std::vector<uint8_t> deepFile = WriteTiff(4, 4, deep, std::vector<uint8_t>(4 * 4 * 6, 0x40));
  EXPECT_FALSE(Ok(DecodeTiff(deepFile.data(), deepFile.size(), kLimit, &image, nullptr), &error));
  EXPECT_NE(error.find("8-bit"), std::string::npos) << error;

  const std::vector<uint32_t> photo = testing::TestPhoto(40, 30, 1);
  const std::vector<uint8_t> file = WriteTiff(40, 30, TiffLayout{}, Rgb(photo));
  EXPECT_FALSE(Ok(DecodeTiff(file.data(), file.size(), 40 * 30 - 1, &image, nullptr), &error));
  EXPECT_NE(error.find("over the limit"), std::string::npos) << error;
  // Cut inside the strips (libtiff writes the directory after them).
  const std::vector<uint8_t> cut(file.begin(), file.begin() + 200);
  EXPECT_FALSE(Ok(DecodeTiff(cut.data(), cut.size(), kLimit, &image, nullptr), &error));
  EXPECT_EQ(error.rfind("TIFF: ", 0), 0u) << error;
  EXPECT_TRUE(image.argb.empty());
}

// A HEIF picture encoded with libheif itself (HEVC or AV1), carrying an
// orientation as irot/imir boxes, and an alpha plane of one value (the
// colours as given, said to be premultiplied by it or not) unless it is 255.
std::vector<uint8_t> EncodeHeif(heif_compression_format codec, int32_t w, int32_t h,
                                const std::vector<uint32_t>& argb, heif_orientation orientation,
                                uint8_t alpha = 255, bool premultiplied = false) {
  std::unique_ptr<heif_context, void (*)(heif_context*)> ctx(heif_context_alloc(), heif_context_free);
  heif_encoder* encoder = nullptr;
  if (heif_context_get_encoder_for_format(ctx.get(), codec, &encoder).code != heif_error_Ok) return {};
  heif_encoder_set_lossy_quality(encoder, 95);
  heif_image* image = nullptr;
  const int bytes = alpha == 255 ? 3 : 4;
  heif_image_create(w, h, heif_colorspace_RGB, bytes == 3 ? heif_chroma_interleaved_RGB : heif_chroma_interleaved_RGBA,
                    &image);
  heif_image_add_plane(image, heif_channel_interleaved, w, h, 8);
  heif_image_set_premultiplied_alpha(image, premultiplied ? 1 : 0);
  int stride = 0;
  uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      const uint32_t p = argb[static_cast<size_t>(y) * w + x];
      uint8_t* d = plane + y * stride + bytes * x;
      d[0] = uint8_t(p >> 16), d[1] = uint8_t(p >> 8), d[2] = uint8_t(p);
      if (bytes == 4) d[3] = alpha;
    }
  }
  heif_encoding_options* options = heif_encoding_options_alloc();
  options->image_orientation = orientation;
  heif_context_encode_image(ctx.get(), image, encoder, options, nullptr);
  heif_encoding_options_free(options);
  heif_image_release(image);
  heif_encoder_release(encoder);
  std::vector<uint8_t> out;
  heif_writer writer{1, [](heif_context*, const void* data, size_t size, void* user) {
                       auto* v = static_cast<std::vector<uint8_t>*>(user);
                       v->insert(v->end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
                       return heif_error{heif_error_Ok, heif_suberror_Unspecified, ""};
                     }};
  heif_context_write(ctx.get(), &writer, &out);
  return out;
}

// Four flat quadrants survive lossy coding well enough to tell them apart.
uint32_t Quadrant(int32_t x, int32_t y, int32_t w, int32_t h) {
  static const uint32_t colours[4] = {0xFFE02020, 0xFF20E020, 0xFF2020E0, 0xFFE0E020};
  // The two comparisons count as 0 or 1: the lower half adds 2 and the right half adds 1. In a 64
  // x 32 picture (40, 20) gives index 3, the bottom right colour.
  return colours[(y >= h / 2) * 2 + (x >= w / 2)];
}

// Compares the three colour channels and ignores alpha, since s stops before 24. The quadrant
// colours use only 0x20 and 0xE0, which are 192 apart, so a tolerance of 24 cannot take one
// quadrant for another.
bool Near(uint32_t a, uint32_t b) {
  for (int s = 0; s < 24; s += 8) {
    if (std::abs(int((a >> s) & 0xFF) - int((b >> s) & 0xFF)) > 24) return false;
  }
  return true;
}

// Alpha by the rule of every decoder: a HEIF's straight colour is kept as
// coded, a premultiplied one divided by its alpha (libheif hands it over as
// coded either way).
TEST(HeifDecode, PremultipliedColourIsDividedOut) {
  const int32_t w = 64, h = 48;
  std::vector<uint32_t> straight(static_cast<size_t>(w) * h), stored(straight.size());
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      const uint32_t p = Quadrant(x, y, w, h);
      straight[static_cast<size_t>(y) * w + x] = p;
      uint32_t q = 0xFF000000u;
      for (int s = 0; s < 24; s += 8) q |= ((p >> s & 0xFF) * 128 / 255) << s;
      stored[static_cast<size_t>(y) * w + x] = q;
    }
  }
  for (bool premultiplied : {false, true}) {
    const std::vector<uint8_t> file =
        EncodeHeif(heif_compression_HEVC, w, h, stored, heif_orientation_normal, 128, premultiplied);
    ASSERT_FALSE(file.empty());
    DecodedImage image;
    std::string error;
    ASSERT_TRUE(Ok(DecodeHeif(file.data(), file.size(), kLimit, &image, nullptr), &error)) << error;
    const std::vector<uint32_t>& expected = premultiplied ? straight : stored;
    for (int32_t y = 4; y < h; y += h / 2) {
      for (int32_t x = 4; x < w; x += w / 2) {
        const size_t i = static_cast<size_t>(y) * w + x;
        EXPECT_TRUE(Near(image.argb[i], expected[i]))
            << (premultiplied ? "premultiplied " : "straight ") << std::hex << image.argb[i] << " for " << expected[i];
      }
    }
  }
}

// Files that decode far larger than they declare (tests/fuzz/make_heif_bombs.py
// says how each was made) are refused from their boxes, by the header probe
// and the decoder alike, as bad files: a few kilobytes that would take from
// 400 MB to 8 GB decoded. A grid whose tiles overhang it, as cameras write
// them, is sound and decodes.
TEST(HeifDecode, FilesThatDecodeLargerThanTheyDeclareAreRefusedFromTheirBoxes) {
  struct Case {
    const char* file;
    const char* reason;
  };
  const Case cases[] = {
      {"ispe-160x107-av1-8192x8192.avif", "its coded picture is 8192x8192, larger than the 160x107 its header declares"},
      {"ispe-160x107-hevc-8192x8192.heic", "its coded picture is 8192x8192, larger than the 160x107 its header declares"},
      // Within libheif's limit of a side (the declared long side), not in area.
      {"ispe-8192x64-av1-8192x8192.avif", "its coded picture is 8192x8192, larger than the 8192x64 its header declares"},
      {"trailing-bytes-ispe-8192x64.avif", "its coded picture is 8192x8192, larger than the 8192x64 its header declares"},
      {"grid-65151x65109-ispe-160x107.heic", "its grid is 65151x65109, not the 160x107 its header declares"},
      {"grid-65151x65109.heic", "picture is 65151x65109, over the limit of 250000000 pixels"},
      {"grid-tiles-too-small.heic", "its 2 x 2 tiles of 1024x1024 do not fit its 4000x3000 grid"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::vector<uint8_t> file = testing::ReadFile(std::string(FINDRECT_TEST_DATA) + "/bombs/" + c.file);
    ASSERT_FALSE(file.empty());
    PictureHeader header;
    const Status probe = ReadHeifHeader(file.data(), file.size(), kLimit, &header);
    EXPECT_EQ(probe.code(), StatusCode::kInvalidArgument);
    EXPECT_EQ(probe.message(), std::string("HEIF: ") + c.reason);
    DecodedImage image;
    const Status decoded = DecodeHeif(file.data(), file.size(), kLimit, &image, nullptr);
    EXPECT_EQ(decoded.code(), StatusCode::kInvalidArgument);
    EXPECT_EQ(decoded.message(), probe.message());
  }
  const std::vector<uint8_t> grid =
      testing::ReadFile(std::string(FINDRECT_TEST_DATA) + "/bombs/grid-4032x3024-tiles-512.heic");
  DecodedImage image;
  std::string error;
  ASSERT_TRUE(Ok(DecodeHeif(grid.data(), grid.size(), kLimit, &image, nullptr), &error)) << error;
  EXPECT_EQ(image.width, 4032);
  EXPECT_EQ(image.height, 3024);
}

TEST(HeifDecode, HeicAndAvifAreReadUprightWithTheirTransforms) {
  const int32_t w = 64, h = 32;
  std::vector<uint32_t> picture(w * h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) picture[y * w + x] = Quadrant(x, y, w, h);
  for (heif_compression_format codec : {heif_compression_HEVC, heif_compression_AV1}) {
    SCOPED_TRACE(codec == heif_compression_HEVC ? "HEIC" : "AVIF");
    const std::vector<uint8_t> plain = EncodeHeif(codec, w, h, picture, heif_orientation_normal);
    ASSERT_FALSE(plain.empty());
    ASSERT_EQ(SniffFormat(plain.data(), plain.size()), PictureFormat::Heif);
    DecodedImage image;
    std::string error;
    ASSERT_TRUE(Ok(DecodeHeif(plain.data(), plain.size(), kLimit, &image, nullptr), &error)) << error;
    ASSERT_EQ(image.width, w);
    ASSERT_EQ(image.height, h);
    for (int32_t y = 4; y < h; y += 8)
      for (int32_t x = 4; x < w; x += 8) ASSERT_TRUE(Near(image.argb[y * w + x], Quadrant(x, y, w, h))) << x << "," << y;

    // Shown a quarter turn clockwise: the stored top-left quadrant lands top right.
    const std::vector<uint8_t> turned = EncodeHeif(codec, w, h, picture, heif_orientation_rotate_90_cw);
    ASSERT_TRUE(Ok(DecodeHeif(turned.data(), turned.size(), kLimit, &image, nullptr), &error)) << error;
    ASSERT_EQ(image.width, h);
    ASSERT_EQ(image.height, w);
    for (int32_t y = 4; y < w; y += 8) {
      for (int32_t x = 4; x < h; x += 8) {
        // Upright (x, y) shows stored (y, h - 1 - x).
        ASSERT_TRUE(Near(image.argb[y * h + x], Quadrant(y, h - 1 - x, w, h))) << x << "," << y;
      }
    }

    EXPECT_FALSE(Ok(DecodeHeif(plain.data(), plain.size(), uint64_t{w} * h - 1, &image, nullptr), &error));
    EXPECT_NE(error.find("over the limit"), std::string::npos) << error;
    const std::vector<uint8_t> cut(plain.begin(), plain.begin() + plain.size() * 2 / 3);
    EXPECT_FALSE(Ok(DecodeHeif(cut.data(), cut.size(), kLimit, &image, nullptr), &error));
    EXPECT_EQ(error.rfind("HEIF: ", 0), 0u) << error;
    EXPECT_TRUE(image.argb.empty());
  }
}


// A format's header probe beside its decoder.
struct Format {
  const char* prefix;
  Status (*readHeader)(const uint8_t*, size_t, uint64_t, PictureHeader*);
  Status (*decode)(const uint8_t*, size_t, uint64_t, DecodedImage*, PictureMetadata*);
};
const Format kWebp{"WebP: ", ReadWebpHeader, DecodeWebp};
const Format kHeif{"HEIF: ", ReadHeifHeader, DecodeHeif};
const Format kTiff{"TIFF: ", ReadTiffHeader, DecodeTiff};

// A still WebP carrying an EXIF block with the given orientation.
std::vector<uint8_t> OrientedWebp(int32_t w, int32_t h, const std::vector<uint32_t>& argb, int orientation) {
  PictureMetadata metadata;
  metadata.exif = testing::ExifOrientationPayload(orientation, orientation % 2 == 0);
  std::vector<uint8_t> bytes;
  std::string error;
  EXPECT_TRUE(Ok(EncodeWebp(Rgb(argb).data(), w, h, 90, true, metadata, &bytes), &error)) << error;
  return bytes;
}

// Two frames of the same still picture as an animation.
std::vector<uint8_t> AnimatedWebp(const std::vector<uint8_t>& still) {
  std::unique_ptr<WebPMux, void (*)(WebPMux*)> mux(WebPMuxNew(), WebPMuxDelete);
  WebPMuxAnimParams params{0xFFFFFFFFu, 0};
  WebPMuxSetAnimationParams(mux.get(), &params);
  WebPMuxFrameInfo frame{};
  frame.bitstream = WebPData{still.data(), still.size()};
  frame.id = WEBP_CHUNK_ANMF;
  frame.duration = 100;
  // The last argument makes the mux copy the frame, which until then only points into the caller's
  // still picture. The same frame description can be pushed twice.
  for (int i = 0; i < 2; ++i) EXPECT_EQ(WebPMuxPushFrame(mux.get(), &frame, 1), WEBP_MUX_OK);
  WebPData assembled;
  WebPDataInit(&assembled);
  EXPECT_EQ(WebPMuxAssemble(mux.get(), &assembled), WEBP_MUX_OK);
  // The assembled bytes belong to libwebp's allocator, so they are copied out before WebPDataClear
  // frees them.
  std::vector<uint8_t> out(assembled.bytes, assembled.bytes + assembled.size);
  WebPDataClear(&assembled);
  return out;
}

// Each probe gives exactly the upright size and orientation its decoder
// gives, alone and through ReadPictureHeader, for every orientation the
// format carries.
TEST(FormatHeader, ProbeGivesTheDecodedSizeAndOrientation) {
  const int32_t w = 24, h = 10;
  const std::vector<uint32_t> photo = testing::TestPhoto(w, h, 5);
  std::vector<uint32_t> quadrants(w * h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) quadrants[y * w + x] = Quadrant(x, y, w, h);
  struct Case {
    std::string name;
    const Format* format;
    std::vector<uint8_t> bytes;
    int orientation;  // the one the decoder reports
    bool turned;      // shown with width and height swapped
  };
  std::vector<Case> cases;
  cases.push_back({"webp plain", &kWebp, LosslessWebp(w, h, photo), 1, false});
  for (int o = 1; o <= 8; ++o) {
    cases.push_back({"webp exif " + std::to_string(o), &kWebp, OrientedWebp(w, h, photo, o), o, TurnsSides(o)});
    TiffLayout layout;
    layout.orientation = static_cast<uint16_t>(o);
    cases.push_back({"tiff " + std::to_string(o), &kTiff, WriteTiff(w, h, layout, Rgb(photo)), o, TurnsSides(o)});
  }
  // An orientation EXIF does not define reads as upright.
  cases.push_back({"webp exif 9", &kWebp, OrientedWebp(w, h, photo, 9), 1, false});
  // libheif applies the file's own rotation and mirror boxes (numbered as
  // EXIF orientations), so the picture is upright as decoded.
  const std::vector<heif_orientation> heifTurns = {
      heif_orientation_normal, heif_orientation_flip_horizontally, heif_orientation_rotate_180,
      heif_orientation_flip_vertically, heif_orientation_rotate_90_cw_then_flip_horizontally,
      heif_orientation_rotate_90_cw, heif_orientation_rotate_90_cw_then_flip_vertically,
      heif_orientation_rotate_270_cw};
  for (heif_orientation turn : heifTurns) {
    cases.push_back({"heic " + std::to_string(turn), &kHeif, EncodeHeif(heif_compression_HEVC, w, h, quadrants, turn),
                     1, TurnsSides(turn)});
  }
  for (heif_orientation turn : {heif_orientation_normal, heif_orientation_rotate_270_cw}) {
    cases.push_back({"avif " + std::to_string(turn), &kHeif, EncodeHeif(heif_compression_AV1, w, h, quadrants, turn),
                     1, TurnsSides(turn)});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.bytes.empty());
    DecodedImage full;
    std::string error;
    ASSERT_TRUE(Ok(c.format->decode(c.bytes.data(), c.bytes.size(), kLimit, &full, nullptr), &error)) << error;
    // The fixture is turned as meant, so the agreement below covers turns.
    EXPECT_EQ(full.width, c.turned ? h : w);
    EXPECT_EQ(full.height, c.turned ? w : h);
    EXPECT_EQ(full.orientation, c.orientation);
    for (bool dispatched : {false, true}) {
      PictureHeader header;
      ASSERT_TRUE(dispatched ? Ok(ReadPictureHeader(c.bytes.data(), c.bytes.size(), kLimit, &header), &error)
                             : Ok(c.format->readHeader(c.bytes.data(), c.bytes.size(), kLimit, &header), &error))
          << error;
      EXPECT_EQ(header.width, full.width) << (dispatched ? "through ReadPictureHeader" : "");
      EXPECT_EQ(header.height, full.height) << (dispatched ? "through ReadPictureHeader" : "");
      EXPECT_EQ(header.orientation, full.orientation) << (dispatched ? "through ReadPictureHeader" : "");
      EXPECT_FALSE(header.progressive);
    }
  }
}

// What a probe refuses, its decoder refuses with the same words, before any
// pixel: a damaged header, a layout the decoder does not read, a picture
// over the pixel limit. The data after a sound header is not the probe's to
// judge: a picture cut there is sized by the probe and refused by the decoder
// (HEIF's and TIFF's headers point at the data, so cutting it is theirs).
TEST(FormatHeader, ProbeRefusesAsTheDecoderDoes) {
  const int32_t w = 40, h = 30;
  const std::vector<uint32_t> photo = testing::TestPhoto(w, h, 2);
  std::vector<uint32_t> quadrants(w * h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) quadrants[y * w + x] = Quadrant(x, y, w, h);
  const std::vector<uint8_t> webp = LosslessWebp(w, h, photo);
  std::vector<uint8_t> badWebp = webp;
  badWebp[20] ^= 0xFF;  // the lossless bitstream's signature byte
  const std::vector<uint8_t> heic = EncodeHeif(heif_compression_HEVC, w, h, quadrants, heif_orientation_rotate_90_cw);
  ASSERT_FALSE(heic.empty());
  // The meta box claims to run far past the end of the file.
  std::vector<uint8_t> badHeic = heic;
  const uint8_t kMeta[] = {'m', 'e', 't', 'a'};
  const auto meta = std::search(badHeic.begin(), badHeic.end(), kMeta, kMeta + 4);
  ASSERT_TRUE(meta - badHeic.begin() >= 4 && meta != badHeic.end());
  std::fill(meta - 4, meta - 1, uint8_t{0x7F});
  const std::vector<uint8_t> tiff = WriteTiff(w, h, TiffLayout{}, Rgb(photo));
  std::vector<uint8_t> badTiff = tiff;
  badTiff[2] = 0x2B;  // BigTIFF's version, with a classic header after it
  TiffLayout deep;
  deep.bits = 16;
  const std::vector<uint8_t> deepTiff = WriteTiff(4, 4, deep, std::vector<uint8_t>(4 * 4 * 6, 0x40));
  struct Case {
    const char* name;
    const Format* format;
    std::vector<uint8_t> bytes;
    uint64_t limit;
    const char* reason;  // a part of the decoder's words
  };
  const uint64_t under = uint64_t{w} * h - 1;
  const std::vector<Case> cases = {
      {"webp over the limit", &kWebp, webp, under, "over the limit"},
      {"webp cut in its header", &kWebp, std::vector<uint8_t>(webp.begin(), webp.begin() + 22), kLimit, "truncated"},
      {"webp bad signature", &kWebp, badWebp, kLimit, "not a valid WebP"},
      {"webp animated", &kWebp, AnimatedWebp(webp), kLimit, "animated"},
      {"heic over the limit", &kHeif, heic, under, "over the limit"},
      {"heic cut in its boxes", &kHeif, std::vector<uint8_t>(heic.begin(), heic.begin() + 100), kLimit, ""},
      {"heic bad box size", &kHeif, badHeic, kLimit, ""},
      // libheif checks every item's extents against the file as it reads the boxes.
      {"heic cut in its data", &kHeif, std::vector<uint8_t>(heic.begin(), heic.end() - 40), kLimit, "outside"},
      {"tiff over the limit", &kTiff, tiff, under, "over the limit"},
      {"tiff without its directory", &kTiff, std::vector<uint8_t>(tiff.begin(), tiff.begin() + 200), kLimit, ""},
      {"tiff bad version", &kTiff, badTiff, kLimit, ""},
      {"tiff 16-bit", &kTiff, deepTiff, kLimit, "8-bit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DecodedImage full;
    std::string fullError;
    EXPECT_FALSE(Ok(c.format->decode(c.bytes.data(), c.bytes.size(), c.limit, &full, nullptr), &fullError));
    EXPECT_EQ(fullError.rfind(c.format->prefix, 0), 0u) << fullError;
    EXPECT_NE(fullError.find(c.reason), std::string::npos) << fullError;
    for (bool dispatched : {false, true}) {
      PictureHeader header;
      header.width = 7;
      std::string error;
      EXPECT_FALSE(dispatched ? Ok(ReadPictureHeader(c.bytes.data(), c.bytes.size(), c.limit, &header), &error)
                              : Ok(c.format->readHeader(c.bytes.data(), c.bytes.size(), c.limit, &header), &error));
      EXPECT_EQ(error, fullError) << (dispatched ? "through ReadPictureHeader" : "");
      EXPECT_EQ(header.width, 0);
      EXPECT_EQ(header.height, 0);
    }
  }

  // A WebP cut inside its bitstream, after a sound header.
  const std::vector<uint8_t> cut(webp.begin(), webp.begin() + webp.size() / 2);
  DecodedImage full;
  std::string error;
  EXPECT_FALSE(Ok(DecodeWebp(cut.data(), cut.size(), kLimit, &full, nullptr), &error));
  PictureHeader header;
  ASSERT_TRUE(Ok(ReadWebpHeader(cut.data(), cut.size(), kLimit, &header), &error)) << error;
  EXPECT_EQ(header.width, w);
  EXPECT_EQ(header.height, h);
}

}  // namespace
}  // namespace imageio
}  // namespace findrect
