// SPDX-License-Identifier: Apache-2.0
// A picture's pixels copied into another layout: for doors that hand the
// pixels back (drawn on, or as their host's array) in a format of their own.
#ifndef FINDRECT_CONVERT_PICTURE_H
#define FINDRECT_CONVERT_PICTURE_H

#include <cstdint>

#include "findrect/picture.h"
#include "findrect/status.h"

namespace findrect {

// Writes every pixel of from (which must pass CheckPicture) into out as
// format kArgb32, kRgb8, kRgba8 or kBgra8, rows strideBytes apart (0: packed),
// with the colours exactly as the analysis reads them: grey spread to red =
// green = blue, and alpha, which the analysis ignores, written opaque (0xFF).
// kInvalidArgument for a null out, kGrey8 (no colour is ever dropped) or a
// stride below a packed row. out must hold from.height rows.
Status ConvertPicture(const PictureView& from, PixelFormat format, int64_t strideBytes, void* out);

}  // namespace findrect

#endif  // FINDRECT_CONVERT_PICTURE_H
