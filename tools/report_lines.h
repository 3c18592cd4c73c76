// SPDX-License-Identifier: Apache-2.0
// The lines findrect prints for each picture.
#ifndef FINDRECT_TOOLS_REPORT_LINES_H
#define FINDRECT_TOOLS_REPORT_LINES_H

#include <string>
#include <vector>

#include "tools/crop_picture.h"

namespace findrect {

// A JSON string literal for text: quotes, backslashes and control characters
// escaped, and bytes that are not valid UTF-8 replaced by U+FFFD so that the
// line stays valid JSON whatever the file name holds.
std::string JsonString(const std::string& text);

// The version of the --json line's shape, docs/findrect-output-2.schema.json.
constexpr int kJsonSchemaVersion = 2;

// text with control characters written as \n, \r, \t or \xHH, so that a
// file name cannot break the one line a picture gets; other bytes are kept.
std::string PrintableText(const std::string& text);

// "FILE  WxH  16:9 x=X y=Y WxH  1:1 x=X y=Y WxH  focus=X,Y" for people:
// every ratio's crop in the order asked, FILE as PrintableText. With
// --size, each thumbnail's size, crop and file ("320x320 x=X y=Y WxH ->
// FILE") in place of the crops, unless --aspect asked for them too.
std::string HumanLine(const PictureResult& result);

// "legend  16:9 red  1:1 green" for people: the border colour of each
// ratio's crop in --draw.
std::string LegendLine(const std::vector<AspectRatio>& aspects);

// "FILE: reason" for stderr, as PrintableText.
std::string ErrorLine(const PictureResult& result);

// One JSON object of schema 2: file, picture {width, height}, focus {x, y},
// crops [{aspect, x, y, width, height, kept, outputs {crop}}], outputs
// {draw, saliency, segments}; or file, error (and picture when decoded).
std::string JsonLine(const PictureResult& result);

}  // namespace findrect

#endif  // FINDRECT_TOOLS_REPORT_LINES_H
