// SPDX-License-Identifier: Apache-2.0
// Where a square window captures the most centre-weighted saliency.
#ifndef FINDRECT_CROP_WINDOW_SEARCH_H
#define FINDRECT_CROP_WINDOW_SEARCH_H

#include <cstdint>

namespace findrect {

// Slides a square window, its side the map's short side S, along the long
// axis of a width x height map (row-major, 0..255) and writes the first
// position with the highest score: x (landscape) or y (portrait), the other
// offset 0, and width = height = S. Entries of the long axis are weighted by
// c / (|j - S/2| + c) with c = (S/2) / 3, and the score is truncated to an
// integer after every term. Only offsets 0 .. L - S - 1 are scored (the
// window touching the far edge never is); a square map gives (0, 0, W, W), a
// short side of 5 or less (c = 0) offset 0, a short side of 0 (0, 0, 0, 0).
// Sizes up to 500 keep every score within 32 bits. A null map scores as an
// all-zero one. All four out-parameters are written.
void FindCropWindow(const uint8_t* map, int32_t width, int32_t height, int32_t* x, int32_t* y,
                    int32_t* cropWidth, int32_t* cropHeight);

}  // namespace findrect

#endif
