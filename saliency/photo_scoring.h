// SPDX-License-Identifier: Apache-2.0
// Region scores of the photo model: contrast as the seed model rates it,
// weighted by how little of the region touches the picture's border instead
// of by its closeness to the centre.
#ifndef FINDRECT_SALIENCY_PHOTO_SCORING_H
#define FINDRECT_SALIENCY_PHOTO_SCORING_H

#include <cstdint>

#include "saliency/colour_features.h"
#include "saliency/region_stats.h"

namespace findrect {

// For every region with pixels: exp(-b^2 / 2) with b = its pixels on the
// picture's border (first and last row and column, each pixel once) divided
// by the square root of its pixel count; 0 for the others. A region that
// lies inside the picture gets 1, wherever it is; a band of ground along an
// edge gets little. Nothing when an array is null.
void ComputeBorderWeights(const int32_t* labels, int32_t width, int32_t height, const RegionStats* records,
                          double* weights, int32_t regionCount);

// ScoreRegions (region_scoring.h) of the photo model: N(N(contrast) x border
// weight). recordsFresh as there.
void ScorePhotoRegions(double* scores, const ColourFeature* features, const int32_t* labels, int32_t width,
                       int32_t height, RegionStats* records, int32_t regionCount, int32_t windowSide,
                       bool recordsFresh);

}  // namespace findrect

#endif
