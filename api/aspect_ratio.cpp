// SPDX-License-Identifier: Apache-2.0
#include "findrect/aspect_ratio.h"

#include <algorithm>
#include <string>

namespace findrect {
namespace {

// Digits only; *inRange tells whether the number is 1 to MaxAspectSide.
bool ParseSide(std::string_view digits, int32_t* side, bool* inRange) {
  // An empty side is malformed, not out of range: "16:" fails here.
  if (digits.empty()) return false;
  int64_t value = 0;
  for (char ch : digits) {
    if (ch < '0' || ch > '9') return false;
    // Saturates just above the limit: a long number cannot overflow.
    value = std::min<int64_t>(value * 10 + (ch - '0'), int64_t{MaxAspectSide} + 1);
  }
  *side = static_cast<int32_t>(value);
  *inRange = value >= 1 && value <= MaxAspectSide;
  // True also for a number out of range, so the caller can tell bad syntax from a bad value.
  return true;
}

std::string RangeMessage(std::string_view shown) {
  return "aspect ratio \"" + std::string(shown) + "\": each side must be 1 to " + std::to_string(MaxAspectSide);
}

}  // namespace

Status CheckAspectRatio(AspectRatio ratio) {
  if (ratio.width < 1 || ratio.width > MaxAspectSide || ratio.height < 1 || ratio.height > MaxAspectSide) {
    return Status(StatusCode::kInvalidArgument, RangeMessage(FormatAspectRatio(ratio)));
  }
  return Status::Ok();
}

// *ratio is written only on success; a refused text leaves it as it was.
Status ParseAspectRatio(std::string_view text, AspectRatio* ratio) {
  if (ratio == nullptr) return Status(StatusCode::kInvalidArgument, "ratio is null");
  // The first separator splits the text. In "16:9:1" the second side is "9:1", whose colon
  // ParseSide refuses.
  const size_t separator = text.find_first_of(":x");
  AspectRatio parsed;
  bool widthInRange = false;
  bool heightInRange = false;
  // npos must be tested first: npos + 1 wraps to 0, so the second substr would take the whole text
  // as the height.
  if (separator == std::string_view::npos ||
      !ParseSide(text.substr(0, separator), &parsed.width, &widthInRange) ||
      !ParseSide(text.substr(separator + 1), &parsed.height, &heightInRange)) {
    return Status(StatusCode::kInvalidArgument, "aspect ratio \"" + std::string(text) +
                                                    "\": expected W:H or WxH, two whole numbers");
  }
  // Range is judged after both sides have parsed, so "0:a" gets the syntax message and "0:9" the
  // range one.
  if (!widthInRange || !heightInRange) return Status(StatusCode::kInvalidArgument, RangeMessage(text));
  *ratio = parsed;
  return Status::Ok();
}

std::string FormatAspectRatio(AspectRatio ratio, char separator) {
  return std::to_string(ratio.width) + separator + std::to_string(ratio.height);
}

}  // namespace findrect
