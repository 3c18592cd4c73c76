// SPDX-License-Identifier: Apache-2.0
#include "findrect/imageio/format_sniff.h"

#include <cstring>

namespace findrect {
namespace imageio {
namespace {

// Tells a picture's format from its leading bytes, without decoding anything. SniffFormat tries
// the fixed signatures first, each behind a length check that keeps the reads inside the buffer,
// and leaves the rest to IsHeif, which looks through the brands of the ftyp box. FormatName turns
// the result into text for display.
uint32_t BigEndian32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

bool IsHeifBrand(const uint8_t* brand) {
  static const char* const kBrands[] = {"heic", "heix", "heim", "heis", "hevc", "hevx",
                                        "mif1", "msf1", "avif", "avis"};
  for (const char* b : kBrands) {
    if (std::memcmp(brand, b, 4) == 0) return true;
  }
  return false;
}

// An ISO base media file starts with its ftyp box: size, "ftyp", the major
// brand, a minor version, then compatible brands to the end of the box.
bool IsHeif(const uint8_t* data, size_t size) {
  if (size < 16 || std::memcmp(data + 4, "ftyp", 4) != 0) return false;
  const uint32_t boxSize = BigEndian32(data);
  // A declared size of 0 or 1, which ISO files use for special cases, is refused here too.
  if (boxSize < 16 || boxSize > size) return false;
  if (IsHeifBrand(data + 8)) return true;
  // Starts at 16 to step over the minor version at 12. A box of 24 bytes has its brands at 16 and
  // 20; a tail shorter than four bytes is ignored.
  for (uint32_t at = 16; at + 4 <= boxSize; at += 4) {
    if (IsHeifBrand(data + at)) return true;
  }
  return false;
}

}  // namespace

PictureFormat SniffFormat(const uint8_t* data, size_t size) {
  static constexpr uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (data == nullptr) return PictureFormat::Unknown;
  if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) return PictureFormat::Jpeg;
  if (size >= 8 && std::memcmp(data, kPng, 8) == 0) return PictureFormat::Png;
  if (size >= 12 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "WEBP", 4) == 0) {
    return PictureFormat::Webp;
  }
  // 42 marks classic TIFF and 43 BigTIFF, stored in the byte order that II or MM announces.
  if (size >= 4 && ((data[0] == 'I' && data[1] == 'I' && (data[2] == 42 || data[2] == 43) && data[3] == 0) ||
                    (data[0] == 'M' && data[1] == 'M' && data[2] == 0 && (data[3] == 42 || data[3] == 43)))) {
    return PictureFormat::Tiff;
  }
  if (IsHeif(data, size)) return PictureFormat::Heif;
  return PictureFormat::Unknown;
}

const char* FormatName(PictureFormat format) {
  switch (format) {
    case PictureFormat::Jpeg: return "JPEG";
    case PictureFormat::Png: return "PNG";
    case PictureFormat::Webp: return "WebP";
    case PictureFormat::Heif: return "HEIF";
    case PictureFormat::Tiff: return "TIFF";
    // With no default label, a value outside the enum also ends at the return below.
    case PictureFormat::Unknown: break;
  }
  return "unknown";
}

}  // namespace imageio
}  // namespace findrect
