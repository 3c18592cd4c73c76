// SPDX-License-Identifier: Apache-2.0
// From the fused map of an analysis to crops and the focus point, in picture
// pixels. The arguments are checked by the public API before they get here.
#ifndef FINDRECT_CROP_CROP_SEARCH_H
#define FINDRECT_CROP_CROP_SEARCH_H

#include <cstdint>
#include <vector>

#include "findrect/analysis.h"
#include "findrect/aspect_ratio.h"
#include "findrect/crop_rect.h"

namespace findrect {

// The crop of shape aspect for a width x height picture whose fused map is
// workingWidth x workingHeight (width >> shift by height >> shift; may be
// empty, fusedMap then may be null). aspect has sides 1..MaxAspectSide and its
// largest crop in the picture is at least a pixel on each side. keep holds
// rectangles clipped to the picture. The size follows CropShapeFor
// (crop/crop_shape.h), the position PlaceCrop (crop/crop_placement.h):
// - a ratio equal to the picture's own: the whole picture;
// - 1:1: exactly LocateSquareCrop's square (an empty map gives (0, 0, 0, 0));
// - any other ratio: the picture's whole side along one axis, the ratio's
//   size rounded down along the other, slid along that axis to the first
//   position with the highest centre-weighted score, among the positions
//   holding the most keep rectangles.
// kept tells whether the crop contains every keep rectangle.
// The photo model's windows are ranked as PlaceCrop says for it.
Crop SearchCrop(const uint8_t* fusedMap, int32_t workingWidth, int32_t workingHeight, int32_t shift,
                int32_t width, int32_t height, AspectRatio aspect, const std::vector<CropRect>& keep,
                AnalysisModel model = AnalysisModel::kSeed);

// The focus of a width x height picture from its fused map: the centre of
// the saliency mass inside the square window that the square search picks
// (the whole map when the map or the picture is square). Each map entry
// stands for the centre of its step x step block, (column + 1/2) x step
// across; the focus is the mean of those centres weighted by the map's
// values, rounded down, in picture pixels. A window with no mass gives its
// centre, an empty map the picture's centre (width / 2, height / 2). The
// point always lies inside the picture.
// With the photo model the window is FindPhotoCropWindow's.
FocusPoint ComputeFocusPoint(const uint8_t* fusedMap, int32_t workingWidth, int32_t workingHeight,
                             int32_t shift, int32_t width, int32_t height,
                             AnalysisModel model = AnalysisModel::kSeed);

}  // namespace findrect

#endif
