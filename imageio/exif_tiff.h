// SPDX-License-Identifier: Apache-2.0
// The TIFF structure inside an EXIF block ("Exif\0\0", then a TIFF header and
// its IFDs), shared by the reader and the rewriter of the orientation tag so
// that they walk the same IFDs and take the same forms of the tag: whatever
// the reader turns a picture by, the rewriter can set back to 1.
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
constexpr uint16_t kExifIfdTag = 0x8769;          // IFD0's link to the Exif IFD
constexpr uint16_t kPixelXDimensionTag = 0xA002;  // in the Exif IFD: the picture's width
constexpr uint16_t kPixelYDimensionTag = 0xA003;  // and height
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

// An IFD's entries: the offset of the first and their count. False unless
// the IFD starts past the header and every entry it counts lies inside the
// block: the reader and the rewriter both take such an IFD as holding no
// entry they can trust.
inline bool OpenIfd(const TiffBlock& b, uint32_t ifd, size_t* first, size_t* entries) {
  if (ifd < 8 || ifd > b.size - 2) return false;
  *entries = b.U16(ifd);
  *first = static_cast<size_t>(ifd) + 2;
  return *entries <= (b.size - *first) / kIfdEntrySize;
}

// The offset of the IFD after the one whose entries OpenIfd gave; 0 when
// there is none or its offset does not fit.
inline uint32_t NextIfd(const TiffBlock& b, size_t first, size_t entries) {
  const size_t next = first + entries * kIfdEntrySize;
  return b.size - next >= 4 ? b.U32(next) : 0;
}

// An orientation entry's value, when it is one both sides handle: a single
// SHORT or LONG, held in the entry itself (a SHORT left-justified). Any
// other form of the tag is one the rewriter cannot set to 1, so the reader
// does not turn the picture by it and the rewriter refuses the block.
inline bool OrientationValue(const TiffBlock& b, size_t entry, uint32_t* value) {
  const uint16_t type = b.U16(entry + 2);
  if (b.U32(entry + 4) != 1) return false;
  if (type == kTypeShort) {
    *value = b.U16(entry + 8);
    return true;
  }
  if (type == kTypeLong) {
    *value = b.U32(entry + 8);
    return true;
  }
  return false;
}

}  // namespace exif_block
}  // namespace imageio
}  // namespace findrect

#endif  // FINDRECT_IMAGEIO_EXIF_TIFF_H
