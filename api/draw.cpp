// SPDX-License-Identifier: Apache-2.0
#include "findrect/draw.h"

#include "api/picture_sides.h"
#include "crop/rect_overlay.h"

namespace findrect {

Status DrawCropBorder(uint32_t* argb, int32_t width, int32_t height, CropRect rect, uint32_t colour) {
  if (argb == nullptr) return Status(StatusCode::kInvalidArgument, "pixels is null");
  Status sides = CheckPictureSides(width, height);
  if (!sides.ok()) return sides;
  DrawBorder(argb, width, height, rect.x, rect.y, rect.width, rect.height, colour);
  return Status::Ok();
}

void ForEachBorderSpan(int32_t width, int32_t height, CropRect rect,
                       const std::function<void(const BorderSpan&)>& visit) {
  ForEachBorderRun(width, height, rect.x, rect.y, rect.width, rect.height,
                   [&](int32_t row, int32_t begin, int32_t end) { visit(BorderSpan{row, begin, end}); });
}

}  // namespace findrect
