// SPDX-License-Identifier: Apache-2.0
#include "findrect/imageio/rgb_resize.h"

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

struct ScalerDeleter {
  void operator()(SwsContext* c) const { sws_freeContext(c); }
};

// Lanczos for the filter; exact rounding in the vertical pass, and chroma at
// full resolution on both sides, so that RGB is not sampled down on the way.
constexpr int kScalerFlags = SWS_LANCZOS | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT | SWS_FULL_CHR_H_INP;

}  // namespace

bool ResizeRgb(const uint8_t* rgb, int32_t width, int32_t height, size_t stride, int32_t outWidth,
               int32_t outHeight, std::vector<uint8_t>* out, std::string* error) {
  auto fail = [&](const char* why) {
    out->clear();
    if (error) *error = why;
    return false;
  };
  if (rgb == nullptr || width < 1 || height < 1 || outWidth < 1 || outHeight < 1) {
    return fail("cannot resize an empty picture");
  }
  constexpr int32_t kWidest = std::numeric_limits<int>::max() / 3;
  if (width > kWidest || outWidth > kWidest || stride < static_cast<size_t>(width) * 3 ||
      stride > static_cast<size_t>(std::numeric_limits<int>::max())) {
    return fail("picture too wide to resize");
  }
  const size_t outRow = static_cast<size_t>(outWidth) * 3;
  try {
    out->resize(outRow * outHeight);
  } catch (const std::bad_alloc&) {
    return fail("not enough memory for the resized picture");
  }
  if (width == outWidth && height == outHeight) {
    for (int32_t r = 0; r < height; ++r) std::memcpy(out->data() + r * outRow, rgb + r * stride, outRow);
    return true;
  }
  std::unique_ptr<SwsContext, ScalerDeleter> scaler(sws_getContext(width, height, AV_PIX_FMT_RGB24, outWidth,
                                                                   outHeight, AV_PIX_FMT_RGB24, kScalerFlags,
                                                                   nullptr, nullptr, nullptr));
  if (!scaler) return fail("the resampler refused this size");
  const uint8_t* const source[4] = {rgb, nullptr, nullptr, nullptr};
  const int sourceStride[4] = {static_cast<int>(stride), 0, 0, 0};
  uint8_t* const dest[4] = {out->data(), nullptr, nullptr, nullptr};
  const int destStride[4] = {static_cast<int>(outRow), 0, 0, 0};
  if (sws_scale(scaler.get(), source, sourceStride, 0, height, dest, destStride) != outHeight) {
    return fail("the resampler failed");
  }
  return true;
}

}  // namespace imageio
}  // namespace findrect
