// SPDX-License-Identifier: Apache-2.0
#include "findrect/convert_picture.h"

#include <cstddef>
#include <cstring>
#include <string>

namespace findrect {
namespace {

struct Rgb {
  uint8_t r, g, b;
};

Rgb ReadPixel(const uint8_t* p, PixelFormat format) {
  switch (format) {
    case PixelFormat::kArgb32: {
      uint32_t v = 0;
      std::memcpy(&v, p, sizeof v);  // rows of any stride need not be aligned
      return {static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
    }
    case PixelFormat::kRgb8:
    case PixelFormat::kRgba8:
      return {p[0], p[1], p[2]};
    case PixelFormat::kBgra8:
      return {p[2], p[1], p[0]};
    case PixelFormat::kGrey8:
      break;
  }
  return {p[0], p[0], p[0]};
}

void WritePixel(Rgb c, PixelFormat format, uint8_t* p) {
  switch (format) {
    case PixelFormat::kArgb32: {
      const uint32_t v = 0xFF000000u | uint32_t{c.r} << 16 | uint32_t{c.g} << 8 | c.b;
      std::memcpy(p, &v, sizeof v);
      return;
    }
    case PixelFormat::kRgba8:
      p[3] = 0xFF;
      [[fallthrough]];
    case PixelFormat::kRgb8:
      p[0] = c.r;
      p[1] = c.g;
      p[2] = c.b;
      return;
    case PixelFormat::kBgra8:
      p[0] = c.b;
      p[1] = c.g;
      p[2] = c.r;
      p[3] = 0xFF;
      return;
    case PixelFormat::kGrey8:
      return;
  }
}

}  // namespace

Status ConvertPicture(const PictureView& from, PixelFormat format, int64_t strideBytes, void* out) {
  Status status = CheckPicture(from);
  if (!status.ok()) return status;
  if (out == nullptr) return Status(StatusCode::kInvalidArgument, "no pixels to write to");
  if (format == PixelFormat::kGrey8 || BytesPerPixel(format) == 0) {
    return Status(StatusCode::kInvalidArgument, "pixel format " + std::to_string(static_cast<int32_t>(format)) +
                                                    " is not one of kArgb32, kRgb8, kRgba8, kBgra8");
  }
  const size_t inPixel = static_cast<size_t>(BytesPerPixel(from.format));
  const size_t outPixel = static_cast<size_t>(BytesPerPixel(format));
  const int64_t packed = int64_t{from.width} * static_cast<int64_t>(outPixel);
  if (strideBytes != 0 && strideBytes < packed) {
    return Status(StatusCode::kInvalidArgument, "stride of " + std::to_string(strideBytes) +
                                                    " bytes is below a row of " + std::to_string(packed));
  }
  const size_t inStride = static_cast<size_t>(
      from.strideBytes != 0 ? from.strideBytes : int64_t{from.width} * static_cast<int64_t>(inPixel));
  const size_t outStride = static_cast<size_t>(strideBytes != 0 ? strideBytes : packed);
  const auto* in = static_cast<const uint8_t*>(from.pixels);
  auto* to = static_cast<uint8_t*>(out);
  for (size_t r = 0; r < static_cast<size_t>(from.height); ++r) {
    const uint8_t* inRow = in + r * inStride;
    uint8_t* outRow = to + r * outStride;
    for (size_t c = 0; c < static_cast<size_t>(from.width); ++c) {
      WritePixel(ReadPixel(inRow + c * inPixel, from.format), format, outRow + c * outPixel);
    }
  }
  return Status::Ok();
}

}  // namespace findrect
