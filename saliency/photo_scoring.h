// SPDX-License-Identifier: Apache-2.0
// Region scores of the photo model. The seed model holds a region down by its
// distance from the picture's centre, which darkens a subject near an edge;
// the photo model instead holds down what touches the picture's border (the
// ground a photo is framed in), what is out of focus (a subject isolated by
// depth of field is the sharp part of the picture) and what is not a compact
// shape (blades of grass, twigs and the ragged pieces of a texture, which the
// segmenter cuts out of detailed ground).
#ifndef FINDRECT_SALIENCY_PHOTO_SCORING_H
#define FINDRECT_SALIENCY_PHOTO_SCORING_H

#include <cstdint>

#include "saliency/colour_features.h"
#include "saliency/region_stats.h"

namespace findrect {

// The power of the focus weight (ComputeFocusWeights).
constexpr int32_t FocusExponent = 8;

// For every region with pixels: exp(-b^2 / 2) with b = its pixels on the
// picture's border (first and last row and column, each pixel once) divided
// by the square root of its pixel count; 0 for the others. A region that
// lies inside the picture gets 1, wherever it is; a band of ground along an
// edge gets little. Nothing when an array is null or regionCount <= 0.
void ComputeBorderWeights(const int32_t* labels, int32_t width, int32_t height, const RegionStats* records,
                          double* weights, int32_t regionCount);

// Every pixel's local detail: |luma of the right neighbour - luma| + |luma
// of the neighbour below - luma| (a missing neighbour adds 0). width x height
// entries. Nothing when an array is null or a size <= 0.
void ComputeSharpness(const ColourFeature* features, int32_t width, int32_t height, float* sharpness);

// For every region with pixels, its focus weight and its compactness; 0 for
// the others (one pass over the label map for both).
// - focus: (s / (s + m))^FocusExponent, s the mean sharpness of its pixels
//   and m that of the whole picture (1 where the picture has no detail at
//   all). A region as detailed as the picture on average gets 1/256, one ten
//   times as detailed about 0.47.
// - compactness: its isoperimetric quotient 4 pi x area / perimeter^2, at
//   most 1, the perimeter being the number of pairs of neighbouring pixels
//   (left-right, up-down) of which one is in the region and one not (the
//   picture's border is no perimeter; a region without any, the whole
//   picture, gets 1). A square gets pi / 4, a line of pixels about 2 pi / its
//   length.
// Nothing when an array is null or regionCount <= 0.
void ComputeFocusAndCompactness(const float* sharpness, const int32_t* labels, int32_t width, int32_t height,
                                const RegionStats* records, double* focus, double* compactness,
                                int32_t regionCount);

// For every region with pixels, the sum over every other region with pixels
// of exp(-d^2 / (0.04 x windowSide)) x its pixel count x the distance of the
// mean features (ComputeRegionContrast's rating, with PortableExp and each
// operation rounded on its own); 0 for the others.
void ComputePhotoContrast(const RegionStats* records, int32_t regionCount, double* contrast, int32_t windowSide);

// The scores of the photo model, in 0..1: N(N(contrast) x weight), the
// weight of a region being border weight x focus weight x compactness and N
// the min-max normalisation over the regions with pixels
// (NormaliseRegionScores). Refills records from labels unless recordsFresh
// says they already describe it. weights (regionCount entries) receives the
// weights, unless weightsFresh says it already holds those of these labels
// (the weights depend on the label map alone, so a level that merged nothing
// reuses the level before's). Nothing when an array is null or regionCount <= 0.
void ScorePhotoRegions(double* scores, const ColourFeature* features, const float* sharpness,
                       const int32_t* labels, int32_t width, int32_t height, RegionStats* records,
                       int32_t regionCount, int32_t windowSide, bool recordsFresh, double* weights,
                       bool weightsFresh);

}  // namespace findrect

#endif
