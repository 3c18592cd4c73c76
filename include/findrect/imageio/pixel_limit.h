// SPDX-License-Identifier: Apache-2.0
// The size check every decoder makes on a picture's header, before any
// memory for its pixels is asked for.
#ifndef FINDRECT_IMAGEIO_PIXEL_LIMIT_H
#define FINDRECT_IMAGEIO_PIXEL_LIMIT_H

#include <cstdint>
#include "findrect/status.h"

namespace findrect {
namespace imageio {

// The pixel limit of the tool (--max-pixels) and of the bindings' file
// readers, unless the caller asks for another: far beyond any camera's
// photo, and refused from the header before any pixel memory is taken.
constexpr uint64_t kDefaultMaxPixels = 250000000;

// kInvalidArgument with a reason for an empty picture, a side over 2^31 - 1,
// or more than maxPixels pixels.
Status CheckPixelLimit(uint64_t width, uint64_t height, uint64_t maxPixels);

}  // namespace imageio
}  // namespace findrect

#endif  // FINDRECT_IMAGEIO_PIXEL_LIMIT_H
