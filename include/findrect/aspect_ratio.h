// SPDX-License-Identifier: Apache-2.0
// The shape of a crop, and its one parser.
#ifndef FINDRECT_ASPECT_RATIO_H
#define FINDRECT_ASPECT_RATIO_H

#include <cstdint>
#include <string>
#include <string_view>

#include "findrect/status.h"

namespace findrect {

constexpr int32_t MaxAspectSide = 10000;

// width : height, each side 1 .. MaxAspectSide. 2:2 and 1:1 are the same shape.
struct AspectRatio {
  int32_t width = 1;
  int32_t height = 1;
};

// kInvalidArgument unless each side is 1 to MaxAspectSide, with the message
// "aspect ratio \"W:H\": each side must be 1 to 10000".
Status CheckAspectRatio(AspectRatio ratio);

// "16:9" or "16x9": two whole decimal numbers (digits only, no sign, no
// spaces) around one ':' or 'x', each 1 to MaxAspectSide. Writes *ratio only
// on success; a null ratio is refused. Two refusals: "aspect ratio \"16/9\":
// expected W:H or WxH, two whole numbers", and for numbers out of range the
// words of CheckAspectRatio with the text as given.
Status ParseAspectRatio(std::string_view text, AspectRatio* ratio);

// "16:9", or "16x9" with separator 'x' (for file names).
std::string FormatAspectRatio(AspectRatio ratio, char separator = ':');

}  // namespace findrect

#endif  // FINDRECT_ASPECT_RATIO_H
