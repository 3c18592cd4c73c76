// SPDX-License-Identifier: Apache-2.0
// Entry of the region saliency stage.
#ifndef FINDRECT_SALIENCY_SALIENCY_PLANES_H
#define FINDRECT_SALIENCY_SALIENCY_PLANES_H

#include <cstdint>

#include "findrect/analysis_model.h"

namespace findrect {

// Window sides of the three saliency levels, finest first.
constexpr int32_t LevelWindows[3] = {5, 13, 21};

// Rates the regions of a BgrImage (3 bytes per pixel, blue first) at three
// levels and paints them into three SaliencyPlanes of width x height bytes,
// back to back in planes (plane p at p x width x height). Every byte of the
// three planes is written.
void ComputeSaliencyPlanes(const uint8_t* pixels, int32_t width, int32_t height, uint8_t* planes);

// The same, and also hands out the segmenter's own label map (before any
// level merges regions) in segmentLabels (width x height entries, may be
// null). Returns the segmenter's region count.
int32_t ComputeSaliencyPlanesTraced(const uint8_t* pixels, int32_t width, int32_t height,
                                    uint8_t* planes, int32_t* segmentLabels);

struct SaliencyWorkspace;

// The same, with the working arrays of workspace (saliency_workspace.h; null:
// fresh ones); the planes and labels are the same either way.
int32_t ComputeSaliencyPlanesTraced(const uint8_t* pixels, int32_t width, int32_t height,
                                    uint8_t* planes, int32_t* segmentLabels,
                                    SaliencyWorkspace* workspace);

// The same for a model: kSeed is the call above; kPhoto scores the regions
// with ScorePhotoRegions (photo_scoring.h). The segmentation is the same.
int32_t ComputeSaliencyPlanesTraced(const uint8_t* pixels, int32_t width, int32_t height,
                                    uint8_t* planes, int32_t* segmentLabels,
                                    SaliencyWorkspace* workspace, AnalysisModel model);

}  // namespace findrect

#endif
