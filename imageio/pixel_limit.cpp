// SPDX-License-Identifier: Apache-2.0
#include "findrect/imageio/pixel_limit.h"

#include <limits>

namespace findrect {
namespace imageio {

// Refuses a picture with an empty side, a side beyond int32_t or more than maxPixels pixels, and
// puts the reason in error, which must not be null.
bool CheckPixelLimit(uint64_t width, uint64_t height, uint64_t maxPixels, std::string* error) {
  if (width == 0 || height == 0) {
    *error = "empty picture (" + std::to_string(width) + " x " + std::to_string(height) + ")";
    return false;
  }
  constexpr uint64_t kMaxSide = std::numeric_limits<int32_t>::max();
  // With both sides below 2^31 the product stays below 2^62, so it cannot wrap.
  if (width > kMaxSide || height > kMaxSide || width * height > maxPixels) {
    *error = "picture is " + std::to_string(width) + "x" + std::to_string(height) + ", over the limit of " +
             std::to_string(maxPixels) + " pixels";
    return false;
  }
  return true;
}

}  // namespace imageio
}  // namespace findrect
