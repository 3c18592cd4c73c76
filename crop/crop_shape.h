// SPDX-License-Identifier: Apache-2.0
// The size of a crop of a given aspect ratio, and how it slides: the rounding
// rules shared by the search, the argument checks and the tests.
#ifndef FINDRECT_CROP_CROP_SHAPE_H
#define FINDRECT_CROP_CROP_SHAPE_H

#include <cstdint>

namespace findrect {

// The crop of ratio ratioWidth:ratioHeight (each >= 1) in a width x height
// picture whose working picture is reduced by `shift` halvings:
//  - the picture's own ratio (ratioWidth x height == ratioHeight x width):
//    the whole picture, nothing slides;
//  - a square ratio (both terms equal) on a picture that is not square: the
//    square rules, so the crop is exactly the square search's: the side is
//    the working picture's short side shifted back, that is the short side
//    rounded down to a multiple of the step, sliding along the long axis;
//  - any other ratio: the side along the fixed axis is the picture's whole
//    side (width for a ratio wider than the picture, height otherwise), the
//    other side is the ratio's size rounded down
//    (floor(width x ratioHeight / ratioWidth) or
//    floor(height x ratioWidth / ratioHeight)), which is always below the
//    picture's side, so the crop slides along that axis.
// A side that comes out under one pixel gives width = height = 0: no crop of
// that shape exists.
struct CropShape {
  int32_t width = 0;        // the crop's size in picture pixels
  int32_t height = 0;
  bool slides = false;      // false: the crop is the whole picture (or 0 x 0)
  bool alongX = false;      // the axis it slides along, when it slides
  bool squareRules = false; // searched exactly as the square search does
};

CropShape CropShapeFor(int32_t width, int32_t height, int32_t shift, int32_t ratioWidth,
                       int32_t ratioHeight);

}  // namespace findrect

#endif
