// SPDX-License-Identifier: Apache-2.0
// Encoding of 8-bit grey or RGB pictures as PNG, JPEG or (where built) WebP,
// into memory.
#ifndef FINDRECT_IMAGEIO_IMAGE_ENCODE_H
#define FINDRECT_IMAGEIO_IMAGE_ENCODE_H

#include <cstdint>
#include <string>
#include <vector>

#include "findrect/imageio/picture_metadata.h"
#include "findrect/status.h"

namespace findrect {
namespace imageio {

enum class ImageFormat { Png, Jpeg, Webp };

// How EncodeImage writes a picture beyond its format.
struct EncodeOptions {
  int quality = 92;          // JPEG and lossy WebP, 1..100; lossless WebP: effort
  bool progressive = false;  // JPEG only
  bool lossless = false;     // WebP only
  // Carried into the file when not null: the ICC profile (JPEG APP2 chunks,
  // PNG iCCP, WebP ICCP) and the EXIF block (JPEG APP1 when it fits a marker,
  // PNG eXIf, WebP EXIF), each when not empty.
  const PictureMetadata* metadata = nullptr;
};

// Row-major 8-bit samples, channels 1 (grey) or 3 (R, G, B), no row padding.
struct RasterView {
  int32_t width = 0;
  int32_t height = 0;
  int channels = 3;
  const uint8_t* samples = nullptr;
};

// What to tell someone whose output name FormatFromFileName refuses.
#ifdef FINDRECT_HAVE_EXTRA_FORMATS
constexpr const char* kWritableNamesHint = "use a .png, .jpg, .jpeg or .webp name";
#else
constexpr const char* kWritableNamesHint = "use a .png, .jpg or .jpeg name";
#endif

// The format a file name asks for by its extension: .png, .jpg / .jpeg, or
// .webp where WebP is built, in any case. False for any other name.
bool FormatFromFileName(const std::string& path, ImageFormat* format);

// Encodes the picture into *bytes (replacing its contents): PNG losslessly,
// JPEG at quality 92. A picture must be at least 1 x 1, and a JPEG at most
// 65500 pixels a side. Fails with kInvalidArgument for a picture or options
// the format cannot take and kOutOfMemory when memory runs out, the message
// naming the encoder; nothing is written to disk here, so a failed encoding
// leaves no partial file anywhere.
Status EncodeImage(const RasterView& image, ImageFormat format, std::vector<uint8_t>* bytes);

// As above with the options' quality, scan layout and metadata. WebP is at
// most 16383 pixels a side, and refused where it is not built.
Status EncodeImage(const RasterView& image, ImageFormat format, const EncodeOptions& options,
                   std::vector<uint8_t>* bytes);

// ARGB pixels (alpha ignored) as packed R, G, B samples for EncodeImage.
std::vector<uint8_t> ArgbToRgb(const uint32_t* argb, size_t count);

}  // namespace imageio
}  // namespace findrect

#endif  // FINDRECT_IMAGEIO_IMAGE_ENCODE_H
