// SPDX-License-Identifier: Apache-2.0
#include "findrect/imageio/exif_rewrite.h"

#include "exif_tiff.h"

#include <cstddef>
#include <cstring>

namespace findrect {
namespace imageio {
namespace {

using exif_block::kIfdEntrySize;
using exif_block::kOrientationTag;
using exif_block::kTypeShort;

// The block read as the reader reads it, and written in place.
struct Tiff : exif_block::TiffBlock {
  uint8_t* writable = nullptr;

  void SetU16(size_t at, uint16_t v) {
    writable[at + (bigEndian ? 0 : 1)] = static_cast<uint8_t>(v >> 8);
    writable[at + (bigEndian ? 1 : 0)] = static_cast<uint8_t>(v);
  }
};

// Resets the tag in the IFD at offset ifd; returns the next IFD's offset, or
// 0 when there is none or the IFD does not fit.
uint32_t ResetInIfd(Tiff* tiff, uint32_t ifd) {
  if (ifd < 8 || ifd > tiff->size - 2) return 0;
  const size_t entries = tiff->U16(ifd);
  const size_t first = static_cast<size_t>(ifd) + 2;
  if (entries > (tiff->size - first) / kIfdEntrySize) return 0;
  for (size_t i = 0; i < entries; ++i) {
    const size_t at = first + i * kIfdEntrySize;
    if (tiff->U16(at) == kOrientationTag && tiff->U16(at + 2) == kTypeShort && tiff->U32(at + 4) == 1) {
      tiff->SetU16(at + 8, 1);
    }
  }
  const size_t next = first + entries * kIfdEntrySize;
  return tiff->size - next >= 4 ? tiff->U32(next) : 0;
}

}  // namespace

bool ResetExifOrientation(std::vector<uint8_t>* exif) {
  Tiff tiff;
  if (!exif_block::OpenTiffBlock(exif->data(), exif->size(), &tiff)) return false;
  tiff.writable = exif->data() + exif_block::kPrefixSize;
  const uint32_t ifd1 = ResetInIfd(&tiff, tiff.U32(4));
  if (ifd1 != 0 && ifd1 != tiff.U32(4)) ResetInIfd(&tiff, ifd1);
  return true;
}

}  // namespace imageio
}  // namespace findrect
