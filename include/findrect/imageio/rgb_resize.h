// SPDX-License-Identifier: Apache-2.0
// Resizing a crop to the exact size of a thumbnail.
#ifndef FINDRECT_IMAGEIO_RGB_RESIZE_H
#define FINDRECT_IMAGEIO_RGB_RESIZE_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "findrect/status.h"

namespace findrect {
namespace imageio {

// Resizes packed 8-bit R, G, B samples (width x height pixels, rows stride
// bytes apart) to outWidth x outHeight with libswscale's Lanczos filter
// (three lobes, widened by the scale when shrinking so that fine detail is
// filtered out instead of aliased), into *out without row padding. The same
// size is a plain copy. kInvalidArgument when a size is below 1 or a row
// does not fit libswscale's int strides, kOutOfMemory when memory runs out.
Status ResizeRgb(const uint8_t* rgb, int32_t width, int32_t height, size_t stride, int32_t outWidth,
                 int32_t outHeight, std::vector<uint8_t>* out);

// The same filter on ARGB pixels (0xFFRRGGBB values, rows strideInPixels
// apart; alpha ignored), read in place, so a crop of a decoded picture is
// resized without copying it first. *out receives packed R, G, B samples.
Status ResizeArgbToRgb(const uint32_t* argb, int32_t width, int32_t height, size_t strideInPixels,
                       int32_t outWidth, int32_t outHeight, std::vector<uint8_t>* out);

}  // namespace imageio
}  // namespace findrect

#endif  // FINDRECT_IMAGEIO_RGB_RESIZE_H
