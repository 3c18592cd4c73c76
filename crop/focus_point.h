// SPDX-License-Identifier: Apache-2.0
// One point of the picture that every crop centres on.
#ifndef FINDRECT_CROP_FOCUS_POINT_H
#define FINDRECT_CROP_FOCUS_POINT_H

#include <cstdint>

namespace findrect {

// The focus of a width x height picture from its workingWidth x
// workingHeight fused map (reduced by `shift`): the centre of the saliency
// mass inside the square window that the square search picks (the whole map
// when the map or the picture is square). Each map entry stands for the
// centre of its step x step block, (column + 1/2) x step across; the focus
// is the mean of those centres weighted by the map's values, rounded down,
// in picture pixels. A window with no mass (or an empty map) gives its
// centre (the picture's centre for an empty map). The point always lies
// inside the picture.
void FindFocusPoint(const uint8_t* fusedMap, int32_t workingWidth, int32_t workingHeight,
                    int32_t shift, int32_t width, int32_t height, int32_t* x, int32_t* y);

}  // namespace findrect

#endif
