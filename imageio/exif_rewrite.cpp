// SPDX-License-Identifier: Apache-2.0
#include "findrect/imageio/exif_rewrite.h"

#include <cstddef>
#include <cstring>

namespace findrect {
namespace imageio {
namespace {

constexpr size_t kPrefix = 6;  // "Exif\0\0"
constexpr size_t kEntrySize = 12;
constexpr uint16_t kOrientationTag = 0x0112;
constexpr uint16_t kTypeShort = 3;

struct Tiff {
  uint8_t* data;
  size_t size;
  bool bigEndian;

  uint16_t U16(size_t at) const {
    return bigEndian ? static_cast<uint16_t>(data[at] << 8 | data[at + 1])
                     : static_cast<uint16_t>(data[at + 1] << 8 | data[at]);
  }
  uint32_t U32(size_t at) const {
    const uint32_t b0 = data[at], b1 = data[at + 1], b2 = data[at + 2], b3 = data[at + 3];
    return bigEndian ? (b0 << 24 | b1 << 16 | b2 << 8 | b3) : (b3 << 24 | b2 << 16 | b1 << 8 | b0);
  }
  void SetU16(size_t at, uint16_t v) {
    data[at + (bigEndian ? 0 : 1)] = static_cast<uint8_t>(v >> 8);
    data[at + (bigEndian ? 1 : 0)] = static_cast<uint8_t>(v);
  }
};

// Resets the tag in the IFD at offset ifd; returns the next IFD's offset, or
// 0 when there is none or the IFD does not fit.
uint32_t ResetInIfd(Tiff* tiff, uint32_t ifd) {
  if (ifd < 8 || ifd > tiff->size - 2) return 0;
  const size_t entries = tiff->U16(ifd);
  const size_t first = static_cast<size_t>(ifd) + 2;
  if (entries > (tiff->size - first) / kEntrySize) return 0;
  for (size_t i = 0; i < entries; ++i) {
    const size_t at = first + i * kEntrySize;
    if (tiff->U16(at) == kOrientationTag && tiff->U16(at + 2) == kTypeShort && tiff->U32(at + 4) == 1) {
      tiff->SetU16(at + 8, 1);
    }
  }
  const size_t next = first + entries * kEntrySize;
  return tiff->size - next >= 4 ? tiff->U32(next) : 0;
}

}  // namespace

bool ResetExifOrientation(std::vector<uint8_t>* exif) {
  if (exif->size() < kPrefix + 8 || std::memcmp(exif->data(), "Exif\0\0", kPrefix) != 0) return false;
  Tiff tiff{exif->data() + kPrefix, exif->size() - kPrefix, false};
  if (tiff.data[0] == 'M' && tiff.data[1] == 'M') {
    tiff.bigEndian = true;
  } else if (!(tiff.data[0] == 'I' && tiff.data[1] == 'I')) {
    return false;
  }
  if (tiff.U16(2) != 42) return false;
  const uint32_t ifd1 = ResetInIfd(&tiff, tiff.U32(4));
  if (ifd1 != 0 && ifd1 != tiff.U32(4)) ResetInIfd(&tiff, ifd1);
  return true;
}

}  // namespace imageio
}  // namespace findrect
