// SPDX-License-Identifier: Apache-2.0
#include "findrect/draw.h"

#include <string>

#include "crop/rect_overlay.h"

namespace findrect {

// Refuses null pixels and sides below 1 with kInvalidArgument before any pixel is written, then
// leaves the drawing to DrawBorder. The rectangle and colour are passed on as given, without a
// check here.
Status DrawCropBorder(uint32_t* argb, int32_t width, int32_t height, CropRect rect, uint32_t colour) {
  if (argb == nullptr) return Status(StatusCode::kInvalidArgument, "pixels is null");
  if (width < 1 || height < 1) {
    return Status(StatusCode::kInvalidArgument, "width and height must be at least 1, got " +
                                                    std::to_string(width) + "x" + std::to_string(height));
  }
  DrawBorder(argb, width, height, rect.x, rect.y, rect.width, rect.height, colour);
  return Status::Ok();
}

}  // namespace findrect
