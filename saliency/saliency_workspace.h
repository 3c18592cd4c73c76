// SPDX-License-Identifier: Apache-2.0
// Working arrays of ComputeSaliencyPlanes that a caller keeps between calls
// (the segmenter's among them), so that repeated calls reuse their pages.
// Thread rules as for SegmentWorkspace: one call at a time, one per thread;
// nothing carries over from one call to the next.
#ifndef FINDRECT_SALIENCY_SALIENCY_WORKSPACE_H
#define FINDRECT_SALIENCY_SALIENCY_WORKSPACE_H

#include <cstdint>
#include <vector>

#include "meanshift/segment_workspace.h"
#include "saliency/colour_features.h"

namespace findrect {

struct SaliencyWorkspace {
  SegmentWorkspace segment;
  FeatureMap features;
  std::vector<int32_t> labels;
  std::vector<double> gaussians;
};

}  // namespace findrect

#endif
