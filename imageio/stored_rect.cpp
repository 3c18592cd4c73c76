// SPDX-License-Identifier: Apache-2.0
#include "findrect/imageio/stored_rect.h"

namespace findrect {
namespace imageio {

void StoredSize(int orientation, int32_t uprightWidth, int32_t uprightHeight, int32_t* width, int32_t* height) {
  const bool swapped = orientation >= 5 && orientation <= 8;
  *width = swapped ? uprightHeight : uprightWidth;
  *height = swapped ? uprightWidth : uprightHeight;
}

CropRect StoredRect(int orientation, int32_t uprightWidth, int32_t uprightHeight, const CropRect& rect) {
  int32_t w = 0, h = 0;
  StoredSize(orientation, uprightWidth, uprightHeight, &w, &h);
  // Upright pixel (u, v) comes from stored pixel (x, y); the far edge of the
  // rectangle on a mirrored axis becomes its near edge there.
  const int32_t u = rect.x, v = rect.y, rw = rect.width, rh = rect.height;
  switch (orientation) {
    case 2: return CropRect{w - u - rw, v, rw, rh};            // x = W-1-u
    case 3: return CropRect{w - u - rw, h - v - rh, rw, rh};   // x = W-1-u, y = H-1-v
    case 4: return CropRect{u, h - v - rh, rw, rh};            // y = H-1-v
    case 5: return CropRect{v, u, rh, rw};                     // x = v, y = u
    case 6: return CropRect{v, h - u - rw, rh, rw};            // x = v, y = H-1-u
    case 7: return CropRect{w - v - rh, h - u - rw, rh, rw};   // x = W-1-v, y = H-1-u
    case 8: return CropRect{w - v - rh, u, rh, rw};            // x = W-1-v, y = u
    default: return rect;
  }
}

}  // namespace imageio
}  // namespace findrect
