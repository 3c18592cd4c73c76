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
// rectangles clipped to the picture.
// - A ratio equal to the picture's own: the whole picture.
// - 1:1: FindCropWindow on the map, scaled back by the shift, exactly as
//   LocateSquareCrop (an empty map gives (0, 0, 0, 0)).
// - Any other ratio: the largest crop of the shape, its working size rounded
//   down at the step ((0, 0, 0, 0) when that leaves nothing), at the first
//   position (rows, then columns, in increasing order) with the largest sum
//   of the map under it, among positions that contain every keep rectangle
//   when there are any.
// kept tells whether the crop contains every keep rectangle.
Crop SearchCrop(const uint8_t* fusedMap, int32_t workingWidth, int32_t workingHeight, int32_t shift,
                int32_t width, int32_t height, AspectRatio aspect, const std::vector<CropRect>& keep);

// The saliency-weighted centre of the fused map, in picture pixels: the
// centroid of the map's values (working pixel c standing for full pixels
// c x step .. c x step + step - 1), rounded to the nearest pixel and kept
// inside the picture. An empty or all-zero map gives the picture's centre
// (width / 2, height / 2).
FocusPoint ComputeFocusPoint(const uint8_t* fusedMap, int32_t workingWidth, int32_t workingHeight,
                             int32_t shift, int32_t width, int32_t height);

}  // namespace findrect

#endif
