// SPDX-License-Identifier: Apache-2.0
// The rectangle every entry point speaks in.
#ifndef FINDRECT_CROP_RECT_H
#define FINDRECT_CROP_RECT_H

#include <cstdint>

namespace findrect {

// A rectangle in pixels of the grid it refers to.
struct CropRect {
  int32_t x;
  int32_t y;
  int32_t width;
  int32_t height;
};

}  // namespace findrect

#endif  // FINDRECT_CROP_RECT_H
