// SPDX-License-Identifier: Apache-2.0
// The TIFF structure inside an EXIF block ("Exif\0\0", then a TIFF header and
// its IFDs), shared by the reader and the rewriter of the orientation tag.
#ifndef FINDRECT_IMAGEIO_EXIF_TIFF_H
#define FINDRECT_IMAGEIO_EXIF_TIFF_H

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace findrect {
namespace imageio {
namespace exif_block {

constexpr size_t kPrefixSize = 6;  // "Exif\0\0"
constexpr size_t kIfdEntrySize = 12;
constexpr uint16_t kOrientationTag = 0x0112;
constexpr uint16_t kTypeShort = 3;
constexpr uint16_t kTypeLong = 4;

// The TIFF block after the prefix, read in its own byte order; callers check
// the bounds of every offset against size.
struct TiffBlock {
  const uint8_t* data = nullptr;
  size_t size = 0;
  bool bigEndian = false;

  uint16_t U16(size_t at) const {
    return bigEndian ? static_cast<uint16_t>(data[at] << 8 | data[at + 1])
                     : static_cast<uint16_t>(data[at + 1] << 8 | data[at]);
  }
  uint32_t U32(size_t at) const {
    const uint32_t b0 = data[at], b1 = data[at + 1], b2 = data[at + 2], b3 = data[at + 3];
    return bigEndian ? (b0 << 24 | b1 << 16 | b2 << 8 | b3) : (b3 << 24 | b2 << 16 | b1 << 8 | b0);
  }
};

// The TIFF block of an EXIF payload: false unless it starts with the prefix,
// a byte order mark ("II" or "MM") and 42, with room for IFD0's offset.
inline bool OpenTiffBlock(const uint8_t* payload, size_t size, TiffBlock* block) {
  if (payload == nullptr || size < kPrefixSize + 8 || std::memcmp(payload, "Exif\0\0", kPrefixSize) != 0) {
    return false;
  }
  TiffBlock b{payload + kPrefixSize, size - kPrefixSize, false};
  if (b.data[0] == 'M' && b.data[1] == 'M') {
    b.bigEndian = true;
  } else if (!(b.data[0] == 'I' && b.data[1] == 'I')) {
    return false;
  }
  if (b.U16(2) != 42) return false;
  *block = b;
  return true;
}

}  // namespace exif_block
}  // namespace imageio
}  // namespace findrect

#endif  // FINDRECT_IMAGEIO_EXIF_TIFF_H
