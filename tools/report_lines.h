// SPDX-License-Identifier: Apache-2.0
// The lines findrect prints for each picture.
#ifndef FINDRECT_TOOLS_REPORT_LINES_H
#define FINDRECT_TOOLS_REPORT_LINES_H

#include <string>

#include "tools/crop_picture.h"

namespace findrect {

// A JSON string literal for text: quotes, backslashes and control characters
// escaped, and bytes that are not valid UTF-8 replaced by U+FFFD so that the
// line stays valid JSON whatever the file name holds.
std::string JsonString(const std::string& text);

// "FILE  WxH  crop x=X y=Y side=S" for people.
std::string HumanLine(const PictureResult& result);

// "FILE: reason" for stderr.
std::string ErrorLine(const PictureResult& result);

// One JSON object: file, width, height, x, y, side; or file, error (and
// width, height when the picture was decoded).
std::string JsonLine(const PictureResult& result);

}  // namespace findrect

#endif  // FINDRECT_TOOLS_REPORT_LINES_H
