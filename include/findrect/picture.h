// SPDX-License-Identifier: Apache-2.0
// How a picture reaches the analysis: a view of pixels in memory, read in
// place in any of the formats below, or a reader that hands out rows.
#ifndef FINDRECT_PICTURE_H
#define FINDRECT_PICTURE_H

#include <cstdint>
#include <functional>

#include "findrect/status.h"

namespace findrect {

// The long side of the working picture: a larger picture is halved until it fits.
constexpr int32_t MaxWorkingSide = 500;

// kArgb32: one native-endian uint32 per pixel, alpha << 24 | red << 16 |
// green << 8 | blue (the JNI int[] layout). kRgb8, kRgba8, kBgra8, kGrey8:
// bytes in that order (grey is taken as red = green = blue). Alpha is
// ignored everywhere: the same colours give the same crop in every format.
enum class PixelFormat : int32_t { kArgb32, kRgb8, kRgba8, kBgra8, kGrey8 };

// 4, 3, 4, 4, 1; 0 for a value outside the enumeration.
int32_t BytesPerPixel(PixelFormat format);

// Pixels in memory, row-major, read in place (never copied in full) and
// never written. Row r starts at byte r x strideBytes of pixels.
struct PictureView {
  const void* pixels = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  int64_t strideBytes = 0;  // 0 means packed rows (width x BytesPerPixel)
  PixelFormat format = PixelFormat::kArgb32;
};

// A packed ARGB picture, width pixels per row.
PictureView ArgbPicture(const uint32_t* pixels, int32_t width, int32_t height);

// A picture delivered row by row: readRow(row, &data) points data at that
// row's width pixels in format (valid until the next call) or returns an error
// Status, which the analysis returns unchanged. Rows are asked in increasing
// order, each once: exactly the rows WorkingGeometryFor names, and of each row
// only the columns it names are read. An ok Status with data left null is
// refused with kReadFailed.
struct RowSource {
  int32_t width = 0;
  int32_t height = 0;
  PixelFormat format = PixelFormat::kArgb32;
  std::function<Status(int32_t row, const void** data)> readRow;
};

// kInvalidArgument unless the pixels are set, both sides are 1 or more, the
// format is one of the above and the stride is 0 or at least a packed row
// (rows may be padded by any number of bytes, odd ones included). That height
// rows of strideBytes can be read is the caller's to ensure.
Status CheckPicture(const PictureView& picture);
// The same for a row reader: sides, format, and a reader that is set.
Status CheckPicture(const RowSource& picture);

// The working geometry: shift k halves the long side until it is at most
// MaxWorkingSide; step = 1 << k; workingWidth = width >> k, workingHeight =
// height >> k. The analysis reads exactly rows r x step (r < workingHeight)
// and, of those, columns c x step (c < workingWidth): the top-left pixel of
// each step x step block; the last width - workingWidth x step columns and
// height - workingHeight x step rows are never read. A short side below the
// step leaves the working picture empty (2000 x 3: 500 x 0): nothing is read.
// Sides below 1 give shift 0, step 1 and an empty working picture.
struct WorkingGeometry {
  int32_t shift = 0;
  int32_t step = 1;
  int32_t workingWidth = 0;
  int32_t workingHeight = 0;
};
WorkingGeometry WorkingGeometryFor(int32_t width, int32_t height);

}  // namespace findrect

#endif  // FINDRECT_PICTURE_H
