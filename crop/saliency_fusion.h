// SPDX-License-Identifier: Apache-2.0
// From the three saliency planes (and a position prior) to the one map the
// crop window is searched on.
#ifndef FINDRECT_CROP_SALIENCY_FUSION_H
#define FINDRECT_CROP_SALIENCY_FUSION_H

#include <cstdint>
#include <vector>

#include "findrect/crop_rect.h"
#include "findrect/hints.h"

namespace findrect {

// Paints a width x height prior map (0..255): every rectangle (in the map's
// grid) adds weight x h x expf(-(dy^2 + 2 dx^2) / (1.5 w^2)) around its centre
// (x + w/2, y + h/2) (the single-precision term widened, then multiplied by
// the weight), and the sums are stretched so that the largest becomes 255.
// An empty list gives zeros; rectangles with a side below 1 add nothing.
// Does nothing when prior is null. Weights are the caller's to check.
void ComputePositionPrior(uint8_t* prior, int32_t width, int32_t height, const std::vector<Boost>& rects);

// fused = 0.6 x prior + 0.4 x mean of the three planes (plane p at byte
// p x width x height of planes), truncated, then stretched so that the
// largest value becomes 255 (an all-zero result stays zero). prior and fused
// may be the same buffer. Does nothing when a buffer is null or the map is
// empty.
void FuseSaliency(const uint8_t* planes, const uint8_t* prior, int32_t width, int32_t height, uint8_t* fused);

// The photo model's fusion: the same 60 % prior and 40 % saliency, but the
// saliency is the mean of planes 0 and 1 only, (6 x prior + 2 x (plane0 +
// plane1)) / 10 in integers, then stretched as above. The coarsest level
// (window side 21) merges a subject of a photo smaller than its window into
// the ground around it, and on photographs it only blurs where the subject
// is; it is still painted, for those who look at the planes.
void FusePhotoSaliency(const uint8_t* planes, const uint8_t* prior, int32_t width, int32_t height,
                       uint8_t* fused);

}  // namespace findrect

#endif
