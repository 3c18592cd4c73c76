// SPDX-License-Identifier: Apache-2.0
// Small pictures written with libpng and libjpeg for the tool's tests.
#ifndef FINDRECT_TESTS_TOOLS_TEST_PICTURES_H
#define FINDRECT_TESTS_TOOLS_TEST_PICTURES_H

#include <cstdint>
#include <string>
#include <vector>

namespace findrect {
namespace testing {

// A PNG in any of libpng's layouts: rows of raw samples as the PNG stores
// them (bits packed, 16-bit samples big-endian), with an optional palette and
// tRNS chunk.
struct PngPicture {
  uint32_t width = 1;
  uint32_t height = 1;
  int colourType = 2;  // PNG_COLOR_TYPE_*
  int bitDepth = 8;
  bool interlaced = false;
  std::vector<std::vector<uint8_t>> rows;
  std::vector<uint8_t> paletteRgb;  // 3 bytes an entry
  std::vector<uint8_t> transparency;  // tRNS bytes as stored, if any
};
std::vector<uint8_t> EncodePng(const PngPicture& picture);

// A plain 8-bit RGB PNG of argb's colours.
std::vector<uint8_t> RgbPng(int32_t width, int32_t height, const std::vector<uint32_t>& argb);

// A baseline JPEG of argb's colours, without chroma subsampling; when
// exifPayload is not empty it goes into an APP1 marker after SOI.
std::vector<uint8_t> RgbJpeg(int32_t width, int32_t height, const std::vector<uint32_t>& argb,
                             int quality, const std::vector<uint8_t>& exifPayload = {});

// How LayoutJpeg stores a picture: the luma sampling factors (chroma is
// 1 x 1), progressive scans, a restart interval in MCU rows, R, G, B stored
// as such instead of YCbCr, only the green channel as grey, or CMYK inks
// (C, M, Y = 255 - R, G, B and K = blue XOR 0x5A, so that K varies too).
// exifPayload, when not empty, goes into APP1.
struct JpegLayout {
  int lumaH = 1;
  int lumaV = 1;
  bool progressive = false;
  int restartRows = 0;
  bool rgbStored = false;
  bool grey = false;
  bool cmyk = false;
};
std::vector<uint8_t> LayoutJpeg(int32_t width, int32_t height, const std::vector<uint32_t>& argb,
                                int quality, const JpegLayout& layout,
                                const std::vector<uint8_t>& exifPayload = {});

// A baseline JPEG of one grey channel.
std::vector<uint8_t> GreyJpeg(int32_t width, int32_t height, const std::vector<uint8_t>& grey, int quality);

// An APP1 payload "Exif\0\0" + TIFF header + IFD0 with one orientation entry.
std::vector<uint8_t> ExifOrientationPayload(int orientation, bool bigEndian);

// The same in any form: IFD0 holds a filler entry and the orientation entry
// (of this type and count, the value in the entry), and claims extraEntries
// more than it holds; with thumbnailIfd, IFD1 follows with an orientation
// entry of its own in the same form.
struct ExifOrientationLayout {
  int orientation = 6;
  uint16_t type = 3;  // SHORT
  uint32_t count = 1;
  uint16_t extraEntries = 0;
  bool thumbnailIfd = false;
  bool bigEndian = false;
};
std::vector<uint8_t> ExifOrientationPayload(const ExifOrientationLayout& layout);

// A PNG signature, an IHDR claiming width x height (RGB, 8-bit, valid CRC), a
// small IDAT and IEND: enough to make a decoder believe the size.
std::vector<uint8_t> PngHeaderOnly(uint32_t width, uint32_t height);

// A picture of smooth gradients and a few bright blobs, so the crop search
// has something to find; seeded, so the same seed gives the same picture.
std::vector<uint32_t> TestPhoto(int32_t width, int32_t height, uint32_t seed);

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> ReadFile(const std::string& path);

}  // namespace testing
}  // namespace findrect

#endif  // FINDRECT_TESTS_TOOLS_TEST_PICTURES_H
