// SPDX-License-Identifier: Apache-2.0
// Where a crop of a given shape goes on the fused map, with the rectangles it
// must keep.
#ifndef FINDRECT_CROP_CROP_PLACEMENT_H
#define FINDRECT_CROP_CROP_PLACEMENT_H

#include <cstdint>
#include <vector>

#include "crop/crop_shape.h"
#include "findrect/analysis_model.h"
#include "findrect/findrect.h"

namespace findrect {

struct PlacedCrop {
  CropRect rect{0, 0, 0, 0};  // in picture pixels
  bool kept = true;           // every keep rectangle lies inside rect
};

// Places a crop of `shape` (CropShapeFor of the same picture and shift) on a
// width x height picture whose fused map is workingWidth x workingHeight
// (width >> shift by height >> shift).
//
// The window searched on the map spans the map across the fixed axis and is
// m = max(1, crop side >> shift) entries long along the free axis (the
// square's side for the square rules). It is scored at every offset
// 0 .. L - m of the map's free side L with ScoreWindowPositions, with
// c = (m >> 1) / 3 raised to at least 1 so that a thin window still sees the
// map. The crop's offset is the window's offset times the step, clamped so
// that the crop ends inside the picture: the crop then holds the window's
// pixels. When the far edge of the picture is not among those offsets, the
// crop against it is one more candidate with the last window's score, taken
// only for the keep rectangles.
//
// The square rules keep the square search exactly: only offsets 0 .. L - m - 1
// are ranked (the window touching the map's far edge is not), c is not
// raised (a side of 5 or less keeps offset 0), and the window at the far edge
// of the map, like the crop against the picture's far edge, is a candidate
// for the keep rectangles only.
//
// Choice: among the ranked candidates that contain the most keep rectangles,
// the first with the highest score; the keep-only candidates are chosen from
// the same way only when one of them contains more keep rectangles than any
// ranked one. With no keep rectangles this is the first best position, as the
// square search picks it. kept says whether every keep rectangle is inside
// the crop. A crop that does not slide is the whole picture (or 0 x 0).
// A null or empty map scores every position 0.
//
// The photo model (model kPhoto) ranks the windows by the plain sum of the
// map inside them, and equal sums by the centre-weighted score above
// (SumWindowPositions, BestPhotoWindow); its square ranks every offset, the
// far edge's too, with c raised to 1 like the other shapes.
PlacedCrop PlaceCrop(const uint8_t* fusedMap, int32_t workingWidth, int32_t workingHeight,
                     int32_t shift, int32_t width, int32_t height, const CropShape& shape,
                     const std::vector<CropRect>& keep, AnalysisModel model = AnalysisModel::kSeed);

// Whether outer holds inner entirely (64-bit edges: no overflow).
bool Contains(const CropRect& outer, const CropRect& inner);

}  // namespace findrect

#endif
