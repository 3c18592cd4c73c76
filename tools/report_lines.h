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

// text with control characters written as \n, \r, \t or \xHH, so that a
// file name cannot break the one line a picture gets; other bytes are kept.
std::string PrintableText(const std::string& text);

// "FILE  WxH  crop x=X y=Y side=S" for people, FILE as PrintableText.
std::string HumanLine(const PictureResult& result);

// "FILE: reason" for stderr, as PrintableText.
std::string ErrorLine(const PictureResult& result);

// One JSON object: file, width, height, x, y, side; or file, error (and
// width, height when the picture was decoded).
std::string JsonLine(const PictureResult& result);

}  // namespace findrect

#endif  // FINDRECT_TOOLS_REPORT_LINES_H
