// SPDX-License-Identifier: Apache-2.0
#include "findrect/imageio/pixel_limit.h"

#include <limits>
#include <string>

namespace findrect {
namespace imageio {

Status CheckPixelLimit(uint64_t width, uint64_t height, uint64_t maxPixels) {
  if (width == 0 || height == 0) {
    return Status(StatusCode::kInvalidArgument,
                  "empty picture (" + std::to_string(width) + " x " + std::to_string(height) + ")");
  }
  constexpr uint64_t kMaxSide = std::numeric_limits<int32_t>::max();
  if (width > kMaxSide || height > kMaxSide || width * height > maxPixels) {
    return Status(StatusCode::kInvalidArgument, "picture is " + std::to_string(width) + "x" +
                                                    std::to_string(height) + ", over the limit of " +
                                                    std::to_string(maxPixels) + " pixels");
  }
  return Status::Ok();
}

}  // namespace imageio
}  // namespace findrect
