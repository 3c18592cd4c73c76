// SPDX-License-Identifier: Apache-2.0
// Encoding of 8-bit grey or RGB pictures as PNG or JPEG, into memory.
#ifndef FINDRECT_IMAGEIO_IMAGE_ENCODE_H
#define FINDRECT_IMAGEIO_IMAGE_ENCODE_H

#include <cstdint>
#include <string>
#include <vector>

namespace findrect {
namespace imageio {

enum class ImageFormat { Png, Jpeg };

// Row-major 8-bit samples, channels 1 (grey) or 3 (R, G, B), no row padding.
struct RasterView {
  int32_t width = 0;
  int32_t height = 0;
  int channels = 3;
  const uint8_t* samples = nullptr;
};

// The format a file name asks for by its extension: .png, or .jpg / .jpeg, in
// any case. False for any other name.
bool FormatFromFileName(const std::string& path, ImageFormat* format);

// Encodes the picture into *bytes (replacing its contents): PNG losslessly,
// JPEG at quality 92. A picture must be at least 1 x 1, and a JPEG at most
// 65500 pixels a side. Returns false with a reason; nothing is written to disk
// here, so a failed encoding leaves no partial file anywhere.
bool EncodeImage(const RasterView& image, ImageFormat format, std::vector<uint8_t>* bytes,
                 std::string* error);

// ARGB pixels (alpha ignored) as packed R, G, B samples for EncodeImage.
std::vector<uint8_t> ArgbToRgb(const uint32_t* argb, size_t count);

}  // namespace imageio
}  // namespace findrect

#endif  // FINDRECT_IMAGEIO_IMAGE_ENCODE_H
