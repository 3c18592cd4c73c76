// SPDX-License-Identifier: Apache-2.0
#include "findrect/imageio/exif_orientation.h"

#include "exif_tiff.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace findrect {
namespace imageio {
namespace {

using exif_block::kIfdEntrySize;
using exif_block::kOrientationTag;

}  // namespace

int ReadExifOrientation(const uint8_t* payload, size_t size) {
  exif_block::TiffBlock tiff;
  if (!exif_block::OpenTiffBlock(payload, size, &tiff)) return 1;
  size_t first = 0, entries = 0;
  if (!exif_block::OpenIfd(tiff, tiff.U32(4), &first, &entries)) return 1;
  for (size_t i = 0; i < entries; ++i) {
    const size_t at = first + i * kIfdEntrySize;
    if (tiff.U16(at) != kOrientationTag) continue;
    uint32_t value = 0;
    if (!exif_block::OrientationValue(tiff, at, &value)) return 1;
    return (value >= 1 && value <= 8) ? static_cast<int>(value) : 1;
  }
  return 1;
}

void OrientUpright(int orientation, int32_t* width, int32_t* height,
                   PixelVector* pixels) {
  const int32_t w = *width;
  const int32_t h = *height;
  PixelVector& p = *pixels;
  const size_t stride = static_cast<size_t>(w);
  switch (orientation) {
    case 2:
      for (int32_t r = 0; r < h; ++r) {
        std::reverse(p.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(r) * stride),
                     p.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(r + 1) * stride));
      }
      return;
    case 3:
      std::reverse(p.begin(), p.end());
      return;
    case 4:
      for (int32_t r = 0; r < h / 2; ++r) {
        std::swap_ranges(p.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(r) * stride),
                         p.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(r + 1) * stride),
                         p.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(h - 1 - r) * stride));
      }
      return;
    case 5:
    case 6:
    case 7:
    case 8:
      break;
    default:
      return;
  }
  // The upright picture is h wide and w high; (ox, oy) in it reads the stored
  // pixel (sx, sy) that the orientation's row/column meaning names.
  PixelVector out(p.size());  // every pixel is written below
  const int32_t outW = h;
  const int32_t outH = w;
  for (int32_t oy = 0; oy < outH; ++oy) {
    for (int32_t ox = 0; ox < outW; ++ox) {
      int32_t sx = 0;
      int32_t sy = 0;
      switch (orientation) {
        case 5: sx = oy; sy = ox; break;                   // row 0 left, column 0 top
        case 6: sx = oy; sy = h - 1 - ox; break;           // row 0 right, column 0 top
        case 7: sx = w - 1 - oy; sy = h - 1 - ox; break;   // row 0 right, column 0 bottom
        default: sx = w - 1 - oy; sy = ox; break;          // 8: row 0 left, column 0 bottom
      }
      out[static_cast<size_t>(oy) * static_cast<size_t>(outW) + static_cast<size_t>(ox)] =
          p[static_cast<size_t>(sy) * stride + static_cast<size_t>(sx)];
    }
  }
  p.swap(out);
  *width = outW;
  *height = outH;
}

}  // namespace imageio
}  // namespace findrect
