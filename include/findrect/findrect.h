// SPDX-License-Identifier: Apache-2.0
// libFindRect public C++ API: this header includes all of it.
//
//   status.h        Status, the one error type every refusing entry returns
//   picture.h       PictureView (pixels in place, any stride, five formats),
//                   RowSource (a row reader), WorkingGeometryFor
//   aspect_ratio.h  AspectRatio, its check, parser and formatter
//   hints.h         boosts (soft) and keep rectangles (hard)
//   analysis.h      Analysis (run once, crops of any shape), LocateCrops,
//                   AnalysisOptions
//   analysis_model.h  AnalysisModel (seed or photo), its parser
//   analysis_context.h  AnalysisContext, working arrays reused between calls
//   draw.h          DrawCropBorder
//   convert_picture.h  ConvertPicture, a view's pixels in another format
//
// The functions below are the library's first interface, kept as thin
// wrappers over Analysis and DrawCropBorder with the same results, bit for
// bit. They have no error channel (a bool at most); new code should use the
// entries above, which say why they refuse.
//
// Pixels here are row-major, one 32-bit value per pixel: alpha in bits
// 24-31, red 16-23, green 8-15, blue 0-7 (alpha is ignored). Every call
// stands alone: no state is kept, so calls on different pictures may run on
// different threads at once.
#ifndef FINDRECT_FINDRECT_H
#define FINDRECT_FINDRECT_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "findrect/analysis.h"
#include "findrect/aspect_ratio.h"
#include "findrect/convert_picture.h"
#include "findrect/crop_rect.h"
#include "findrect/draw.h"
#include "findrect/hints.h"
#include "findrect/picture.h"
#include "findrect/status.h"

namespace findrect {

// The best square crop of a width x height picture. The crop's side is the
// short side rounded down to a multiple of the reduction step (a power of two,
// 1 for pictures whose long side is at most 500), its offset along the long
// axis is a multiple of the step, and it lies inside the picture. A square
// picture is answered with (0, 0, width, width) without reading a pixel; a
// picture whose short side is below the step gives (0, 0, 0, 0).
//
// Requires at least width x height pixels; the pixels are only read. A width
// or height below 1, or null pixels, gives (0, 0, 0, 0) (a square picture
// still gets the whole picture). Every out-parameter that is not null is
// written; null ones are skipped. Running out of memory throws std::bad_alloc.
// Same as Analysis::FindCrop with 1:1 (or LocateCrops).
void LocateSquareCrop(const uint32_t* pixels, int32_t width, int32_t height,
                      int32_t* x, int32_t* y, int32_t* cropWidth, int32_t* cropHeight);

// The same search, leaning toward regions the caller knows matter (faces, a
// product): each boost rectangle, in pixels of the full picture, adds a
// bell-shaped bump to the position prior, which is fused at 60 % with 40 % of
// the saliency. With no boosts the result equals LocateSquareCrop's.
// Boosts must lie inside the picture with both sides at least 1; anything
// else, or a null crop, makes the call return false without writing *crop
// (Hints are more lenient: they clip boosts and say why they refuse).
bool LocateSquareCrop(const uint32_t* pixels, int32_t width, int32_t height,
                      const std::vector<CropRect>& boosts, CropRect* crop);

// What the search saw, for tools that show their work.
struct CropAnalysis {
  CropRect crop{0, 0, 0, 0};      // as LocateSquareCrop returns it
  int32_t shift = 0;              // reduction step is 1 << shift
  int32_t workingWidth = 0;       // width >> shift
  int32_t workingHeight = 0;      // height >> shift
  int32_t regionCount = 0;        // regions the segmenter found (0 if it did not run)
  std::vector<uint8_t> planes;    // three saliency planes, 3 x workingWidth x workingHeight
  std::vector<uint8_t> fusedMap;  // the map the window search ran on, workingWidth x workingHeight
  std::vector<int32_t> segmentLabels;  // segmenter labels 1..regionCount, workingWidth x workingHeight
};

// Runs the whole pipeline and keeps its intermediate maps. Unlike
// LocateSquareCrop it also analyses square pictures (the crop is still the
// whole picture). Returns false, leaving *analysis untouched, on the same bad
// boosts as above or a null analysis. Same as Analysis::Run and FindCrop 1:1.
bool AnalyseSquareCrop(const uint32_t* pixels, int32_t width, int32_t height,
                       const std::vector<CropRect>& boosts, CropAnalysis* analysis);

// Draws the border of the rectangle (x, y, w, h), two pixels thick, in
// BorderColour into the picture, in place (DrawCropBorder with BorderColour;
// null pixels or a side below 1 draw nothing). Inside the limits 0 <= x,
// 0 <= y, x + w <= width, y + h <= height, w >= 2, h >= 4 the border is
// exactly: rows y, y+1, y+h-2, y+h-1 across the rectangle, and columns x,
// x+1, x+w-2, x+w-1 on the rows between. Any other rectangle is clipped: the
// border is always the rectangle's pixels within two of its edge (so one
// narrower than 2 or lower than 4 is filled), drawn only where it lies in the
// picture. Nothing outside the pixel array is ever written, and a rectangle
// wholly outside, or with a side below 1, changes nothing.
void DrawSalientRect(uint32_t* pixels, int32_t width, int32_t height,
                     int32_t x, int32_t y, int32_t w, int32_t h);

}  // namespace findrect

#endif  // FINDRECT_FINDRECT_H
