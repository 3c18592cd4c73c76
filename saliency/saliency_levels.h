// SPDX-License-Identifier: Apache-2.0
// The steps of ComputeSaliencyPlanes (saliency_planes.cpp), for its tests.
#ifndef FINDRECT_SALIENCY_SALIENCY_LEVELS_H
#define FINDRECT_SALIENCY_SALIENCY_LEVELS_H

#include <cstdint>
#include <vector>

#include "findrect/analysis_model.h"
#include "saliency/colour_features.h"

namespace findrect {

// Builds the three levels from the segmenter's map in labels[0 .. n) (n =
// width x height; labels holds 3n entries, level L at L x n, levels 1 and 2
// are overwritten) and paints them into planes (3n bytes). When regionCount
// < 1 or a level-0 label lies outside 1..regionCount, the three planes are
// set to 0 and no label is used as an index. Nothing when an array is null.
void BuildSaliencyLevels(const ColourFeature* features, int32_t* labels, int32_t width,
                         int32_t height, int32_t regionCount, uint8_t* planes);

// The same, with the table of centre Gaussians in gaussians (resized and
// written here), so that a caller can keep its storage between calls.
void BuildSaliencyLevels(const ColourFeature* features, int32_t* labels, int32_t width,
                         int32_t height, int32_t regionCount, uint8_t* planes,
                         std::vector<double>& gaussians);

// The same for a model; the photo model needs no Gaussians (gaussians is
// left alone).
void BuildSaliencyLevels(const ColourFeature* features, int32_t* labels, int32_t width,
                         int32_t height, int32_t regionCount, uint8_t* planes,
                         std::vector<double>& gaussians, AnalysisModel model);

// Maps one level's scores of the regions with pixels (alive 1) onto 0..255:
// (score - smallest) x 255 / (largest - smallest), truncated; all 0 when the
// scores are all equal. Entries of other regions are not written. Nothing
// when regionCount <= 0.
void QuantiseRegionScores(const double* scores, const uint8_t* alive, int32_t regionCount,
                          uint8_t* bytes);

// Writes each pixel's region byte into plane. A pixel whose region is not
// alive is left unwritten and reported on standard output.
void PaintSaliencyPlane(uint8_t* plane, const int32_t* labels, const uint8_t* alive,
                        int32_t width, int32_t height, const uint8_t* bytes);

}  // namespace findrect

#endif
