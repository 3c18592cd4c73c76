// SPDX-License-Identifier: Apache-2.0
#include "findrect/imageio/rgb_resize.h"

#include <cstddef>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

namespace findrect {
namespace imageio {
namespace {

// Resizes RGB or ARGB pictures to tightly packed RGB through libswscale. Both public functions
// settle the pixel format and stride, then hand over to Resize, which checks the sizes, allocates
// the output and runs the scaler; an RGB picture already at the wanted size is copied instead. A
// failure empties the output vector and returns false, with the reason in error unless that is
// null.
struct ScalerDeleter {
  void operator()(SwsContext* c) const { sws_freeContext(c); }
};

// Lanczos for the filter; exact rounding in the vertical pass, and chroma at
// full resolution on both sides, so that RGB is not sampled down on the way.
constexpr int kScalerFlags = SWS_LANCZOS | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT | SWS_FULL_CHR_H_INP;

// Resizes through libswscale from `source` in its pixel format to packed RGB.
Status Resize(const uint8_t* source, AVPixelFormat format, int bytesPerPixel, int32_t width, int32_t height,
              size_t stride, int32_t outWidth, int32_t outHeight, std::vector<uint8_t>* out) {
  auto fail = [&](StatusCode code, const char* why) {
    out->clear();
    return Status(code, why);
  };
  if (source == nullptr || width < 1 || height < 1 || outWidth < 1 || outHeight < 1) {
    return fail(StatusCode::kInvalidArgument, "cannot resize an empty picture");
  }
  const int32_t widest = std::numeric_limits<int>::max() / 4;
  if (width > widest || outWidth > widest || stride < static_cast<size_t>(width) * static_cast<size_t>(bytesPerPixel) ||
      stride > static_cast<size_t>(std::numeric_limits<int>::max())) {
    return fail(StatusCode::kInvalidArgument, "picture too wide to resize");
  }
  const size_t outRow = static_cast<size_t>(outWidth) * 3;
  try {
    out->resize(outRow * static_cast<size_t>(outHeight));
  } catch (const std::bad_alloc&) {
    return fail(StatusCode::kOutOfMemory, "not enough memory for the resized picture");
  }
  std::unique_ptr<SwsContext, ScalerDeleter> scaler(sws_getContext(width, height, format, outWidth, outHeight,
                                                                   AV_PIX_FMT_RGB24, kScalerFlags, nullptr,
                                                                   nullptr, nullptr));
  if (!scaler) return fail(StatusCode::kInvalidArgument, "the resampler refused this size");
  const uint8_t* const planes[4] = {source, nullptr, nullptr, nullptr};
  const int planeStride[4] = {static_cast<int>(stride), 0, 0, 0};
  uint8_t* const dest[4] = {out->data(), nullptr, nullptr, nullptr};
  const int destStride[4] = {static_cast<int>(outRow), 0, 0, 0};
  if (sws_scale(scaler.get(), planes, planeStride, 0, height, dest, destStride) != outHeight) {
    return fail(StatusCode::kInternal, "the resampler failed");
  }
  return Status::Ok();
}

}  // namespace

Status ResizeRgb(const uint8_t* rgb, int32_t width, int32_t height, size_t stride, int32_t outWidth,
                 int32_t outHeight, std::vector<uint8_t>* out) {
  if (rgb != nullptr && width == outWidth && height == outHeight && width > 0 && height > 0 &&
      stride >= static_cast<size_t>(width) * 3) {
    const size_t outRow = static_cast<size_t>(outWidth) * 3;
    try {
      out->resize(outRow * static_cast<size_t>(outHeight));
    } catch (const std::bad_alloc&) {
      out->clear();
      return Status(StatusCode::kOutOfMemory, "not enough memory for the resized picture");
    }
    for (int32_t r = 0; r < height; ++r)
      std::memcpy(out->data() + static_cast<size_t>(r) * outRow, rgb + static_cast<size_t>(r) * stride, outRow);
    return Status::Ok();
  }
  return Resize(rgb, AV_PIX_FMT_RGB24, 3, width, height, stride, outWidth, outHeight, out);
}

Status ResizeArgbToRgb(const uint32_t* argb, int32_t width, int32_t height, size_t strideInPixels,
                       int32_t outWidth, int32_t outHeight, std::vector<uint8_t>* out) {
  // An ARGB value in memory is the bytes B, G, R, A on a little-endian
  // machine and A, R, G, B on a big-endian one.
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  constexpr AVPixelFormat kFormat = AV_PIX_FMT_ARGB;
#else
  constexpr AVPixelFormat kFormat = AV_PIX_FMT_BGRA;
#endif
  if (strideInPixels > std::numeric_limits<size_t>::max() / 4) {
    out->clear();
    return Status(StatusCode::kInvalidArgument, "picture too wide to resize");
  }
  return Resize(reinterpret_cast<const uint8_t*>(argb), kFormat, 4, width, height, strideInPixels * 4, outWidth,
                outHeight, out);
}

}  // namespace imageio
}  // namespace findrect
