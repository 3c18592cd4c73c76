// SPDX-License-Identifier: Apache-2.0
#include "crop/crop_shape.h"

#include <algorithm>

namespace findrect {

CropShape CropShapeFor(int32_t width, int32_t height, int32_t shift, int32_t ratioWidth,
                       int32_t ratioHeight) {
  CropShape shape;
  if (width < 1 || height < 1 || ratioWidth < 1 || ratioHeight < 1) return shape;
  // 64 bits: a side of up to 2^31 times a term of up to 10000.
  const int64_t wide = int64_t{ratioWidth} * height;
  const int64_t tall = int64_t{ratioHeight} * width;
  if (wide == tall) {
    shape.width = width;
    shape.height = height;
    return shape;
  }
  if (ratioWidth == ratioHeight) {
    // The square keeps its own rounding: 1:1 must stay the square search's
    // crop bit for bit, whose side is the working short side times the step.
    const int32_t side = (std::min(width, height) >> shift) << shift;
    if (side < 1) return shape;
    shape.width = side;
    shape.height = side;
    shape.slides = true;
    shape.alongX = width > height;
    shape.squareRules = true;
    return shape;
  }
  if (wide > tall) {
    // Wider than the picture: the whole width, sliding vertically.
    const int64_t h = tall / ratioWidth;
    if (h < 1) return shape;
    shape.width = width;
    shape.height = static_cast<int32_t>(h);
    shape.alongX = false;
  } else {
    const int64_t w = wide / ratioHeight;
    if (w < 1) return shape;
    shape.width = static_cast<int32_t>(w);
    shape.height = height;
    shape.alongX = true;
  }
  shape.slides = true;
  return shape;
}

}  // namespace findrect
