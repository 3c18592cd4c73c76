// SPDX-License-Identifier: Apache-2.0
// The API's one rule for a picture's size, shared by every entry point that
// takes one (CheckPicture, DrawCropBorder).
#ifndef FINDRECT_API_PICTURE_SIDES_H
#define FINDRECT_API_PICTURE_SIDES_H

#include <cstdint>

#include "findrect/status.h"

namespace findrect {

// kInvalidArgument "width and height must be at least 1, got WxH" unless
// both sides are 1 or more.
Status CheckPictureSides(int32_t width, int32_t height);

}  // namespace findrect

#endif
