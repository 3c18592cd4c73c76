// SPDX-License-Identifier: Apache-2.0
#include "findrect/picture.h"

#include <cstdint>
#include <limits>
#include <string>

#include "api/picture_sides.h"
#include "crop/locate_square_crop.h"

namespace findrect {

Status CheckPictureSides(int32_t width, int32_t height) {
  if (width >= 1 && height >= 1) return Status::Ok();
  return Status(StatusCode::kInvalidArgument, "width and height must be at least 1, got " + std::to_string(width) +
                                                  "x" + std::to_string(height));
}

namespace {

Status CheckSidesAndFormat(int32_t width, int32_t height, PixelFormat format) {
  Status sides = CheckPictureSides(width, height);
  if (!sides.ok()) return sides;
  if (BytesPerPixel(format) == 0) {
    return Status(StatusCode::kInvalidArgument,
                  "pixel format " + std::to_string(static_cast<int32_t>(format)) +
                      " is not one of kArgb32, kRgb8, kRgba8, kBgra8, kGrey8");
  }
  return Status::Ok();
}

}  // namespace

int32_t BytesPerPixel(PixelFormat format) {
  switch (format) {
    case PixelFormat::kArgb32:
    case PixelFormat::kRgba8:
    case PixelFormat::kBgra8:
      return 4;
    case PixelFormat::kRgb8:
      return 3;
    case PixelFormat::kGrey8:
      return 1;
  }
  // Reached by a value cast to PixelFormat that matches no enumerator.
  return 0;
}

PictureView ArgbPicture(const uint32_t* pixels, int32_t width, int32_t height) {
  PictureView view;
  view.pixels = pixels;
  view.width = width;
  view.height = height;
  view.format = PixelFormat::kArgb32;
  return view;
}

Status CheckPicture(const PictureView& picture) {
  if (picture.pixels == nullptr) return Status(StatusCode::kInvalidArgument, "pixels is null");
  Status status = CheckSidesAndFormat(picture.width, picture.height, picture.format);
  if (!status.ok()) return status;
  // Both below 2^31 x 4: no overflow.
  const int64_t rowBytes = static_cast<int64_t>(picture.width) * BytesPerPixel(picture.format);
  // A stride of 0 means packed rows. A negative stride is below rowBytes and so is refused here.
  if (picture.strideBytes != 0 && picture.strideBytes < rowBytes) {
    return Status(StatusCode::kInvalidArgument, "strideBytes " + std::to_string(picture.strideBytes) +
                                                    " is below the " + std::to_string(rowBytes) +
                                                    " bytes of a row");
  }
  // Row offsets are computed in 64 bits; the last one must not wrap.
  const int64_t stride = picture.strideBytes != 0 ? picture.strideBytes : rowBytes;
  // Dividing the limit keeps the test itself from overflowing; height is at least 1 by now, so the
  // division is defined.
  if (stride > std::numeric_limits<int64_t>::max() / picture.height) {
    return Status(StatusCode::kInvalidArgument, "strideBytes " + std::to_string(picture.strideBytes) +
                                                    " x height " + std::to_string(picture.height) +
                                                    " overflows 64 bits");
  }
  return Status::Ok();
}

Status CheckPicture(const RowSource& picture) {
  Status status = CheckSidesAndFormat(picture.width, picture.height, picture.format);
  if (!status.ok()) return status;
  // Checked up front because SampleWorkingPicture calls readRow without testing it.
  if (!picture.readRow) return Status(StatusCode::kInvalidArgument, "readRow is not set");
  return Status::Ok();
}

WorkingGeometry WorkingGeometryFor(int32_t width, int32_t height) {
  WorkingGeometry geometry;
  // Sides below 1 get the default geometry and never reach ReductionShift.
  if (width < 1 || height < 1) return geometry;
  geometry.shift = ReductionShift(width, height);
  geometry.step = int32_t{1} << geometry.shift;
  // The shift rounds down, which keeps samples inside the picture: with shift 2 a width of 1003
  // gives 250 columns, the last at 249 x 4 = 996. A side shorter than the step gives 0.
  geometry.workingWidth = width >> geometry.shift;
  geometry.workingHeight = height >> geometry.shift;
  return geometry;
}

}  // namespace findrect
