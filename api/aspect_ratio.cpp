// SPDX-License-Identifier: Apache-2.0
#include "findrect/aspect_ratio.h"

#include <string>

namespace findrect {
namespace {

bool ParseSide(std::string_view digits, int32_t* side) {
  if (digits.empty()) return false;
  int64_t value = 0;
  for (char ch : digits) {
    if (ch < '0' || ch > '9') return false;
    value = value * 10 + (ch - '0');
    if (value > MaxAspectSide) return false;  // also stops the sum from growing
  }
  *side = static_cast<int32_t>(value);
  return true;
}

}  // namespace

Status CheckAspectRatio(AspectRatio ratio) {
  if (ratio.width < 1 || ratio.width > MaxAspectSide || ratio.height < 1 || ratio.height > MaxAspectSide) {
    return Status(StatusCode::kInvalidArgument, "aspect ratio \"" + FormatAspectRatio(ratio) +
                                                    "\": each side must be 1 to " +
                                                    std::to_string(MaxAspectSide));
  }
  return Status::Ok();
}

Status ParseAspectRatio(std::string_view text, AspectRatio* ratio) {
  if (ratio == nullptr) return Status(StatusCode::kInvalidArgument, "ratio is null");
  const size_t separator = text.find_first_of(":x");
  AspectRatio parsed;
  if (separator == std::string_view::npos || !ParseSide(text.substr(0, separator), &parsed.width) ||
      !ParseSide(text.substr(separator + 1), &parsed.height) || parsed.width < 1 || parsed.height < 1) {
    return Status(StatusCode::kInvalidArgument,
                  "aspect ratio \"" + std::string(text) + "\": expected W:H or WxH, each side a whole number 1 to " +
                      std::to_string(MaxAspectSide));
  }
  *ratio = parsed;
  return Status::Ok();
}

std::string FormatAspectRatio(AspectRatio ratio, char separator) {
  return std::to_string(ratio.width) + separator + std::to_string(ratio.height);
}

}  // namespace findrect
