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
  void SetU32(size_t at, uint32_t v) {
    SetU16(at + (bigEndian ? 0 : 2), static_cast<uint16_t>(v >> 16));
    SetU16(at + (bigEndian ? 2 : 0), static_cast<uint16_t>(v));
  }
};

// Sets every orientation entry of the IFD at offset ifd to 1, keeping its
// type (a SHORT's unused half of the field becomes 0). False when
// the IFD does not fit or holds the tag in a form that cannot be set, with
// nothing written; *next is the following IFD's offset (0: none).
bool ResetInIfd(Tiff* tiff, uint32_t ifd, uint32_t* next) {
  *next = 0;
  size_t first = 0, entries = 0;
  if (!exif_block::OpenIfd(*tiff, ifd, &first, &entries)) return false;
  for (int pass = 0; pass < 2; ++pass) {  // check every entry, then write
    for (size_t i = 0; i < entries; ++i) {
      const size_t at = first + i * kIfdEntrySize;
      uint32_t value = 0;
      if (tiff->U16(at) != kOrientationTag) continue;
      if (!exif_block::OrientationValue(*tiff, at, &value)) return false;
      if (pass == 1 && tiff->U16(at + 2) == kTypeShort) {
        tiff->SetU16(at + 8, 1);
        tiff->SetU16(at + 10, 0);
      } else if (pass == 1) {
        tiff->SetU32(at + 8, 1);
      }
    }
  }
  *next = exif_block::NextIfd(*tiff, first, entries);
  return true;
}

// Sets a single SHORT or LONG entry to value, as a LONG when a SHORT cannot
// hold it; entries in any other form are left alone.
void SetDimension(Tiff* tiff, size_t at, uint32_t value) {
  const uint16_t type = tiff->U16(at + 2);
  if (tiff->U32(at + 4) != 1 || (type != kTypeShort && type != exif_block::kTypeLong)) return;
  if (type == kTypeShort && value <= 0xFFFF) {
    tiff->SetU16(at + 8, static_cast<uint16_t>(value));
    tiff->SetU16(at + 10, 0);
    return;
  }
  tiff->SetU16(at + 2, exif_block::kTypeLong);
  tiff->SetU32(at + 8, value);
}

}  // namespace

bool SetExifPixelSize(std::vector<uint8_t>* exif, uint32_t width, uint32_t height) {
  Tiff tiff;
  if (!exif_block::OpenTiffBlock(exif->data(), exif->size(), &tiff)) return false;
  tiff.writable = exif->data() + exif_block::kPrefixSize;
  size_t first = 0, entries = 0;
  if (!exif_block::OpenIfd(tiff, tiff.U32(4), &first, &entries)) return true;
  uint32_t exifIfd = 0;
  for (size_t i = 0; i < entries; ++i) {
    const size_t at = first + i * kIfdEntrySize;
    if (tiff.U16(at) == exif_block::kExifIfdTag && tiff.U32(at + 4) == 1) exifIfd = tiff.U32(at + 8);
  }
  if (exifIfd == 0 || !exif_block::OpenIfd(tiff, exifIfd, &first, &entries)) return true;
  for (size_t i = 0; i < entries; ++i) {
    const size_t at = first + i * kIfdEntrySize;
    if (tiff.U16(at) == exif_block::kPixelXDimensionTag) SetDimension(&tiff, at, width);
    if (tiff.U16(at) == exif_block::kPixelYDimensionTag) SetDimension(&tiff, at, height);
  }
  return true;
}

bool ResetExifOrientation(std::vector<uint8_t>* exif) {
  Tiff tiff;
  if (!exif_block::OpenTiffBlock(exif->data(), exif->size(), &tiff)) return false;
  tiff.writable = exif->data() + exif_block::kPrefixSize;
  const uint32_t ifd0 = tiff.U32(4);
  uint32_t ifd1 = 0, after = 0;
  if (!ResetInIfd(&tiff, ifd0, &ifd1)) return false;
  // The thumbnail's IFD, when there is one; a broken link to it is as bad
  // as a broken IFD0, since a viewer might still find a tag behind it.
  if (ifd1 != 0 && ifd1 != ifd0 && !ResetInIfd(&tiff, ifd1, &after)) return false;
  return true;
}

}  // namespace imageio
}  // namespace findrect
