// SPDX-License-Identifier: Apache-2.0
// The segmentation run, its result and the segmenter's teardown.
#include <cstddef>
#include <cstdint>

#include "meanshift/ms_image_processor.h"

namespace findrect {

namespace {

constexpr int kMaxFusingPasses = 11;

}  // namespace

msImageProcessor::~msImageProcessor() {
  if (outputsReady) ReleaseOutputs();
  ReleaseAll();
}

void msImageProcessor::Segment(int32_t sigmaS, int32_t minRegionPixels, int32_t speedUp,
                               float sigmaR) {
  if (bandwidths.empty() || subspaceCount < 2) {
    ReportError("msImageProcessor", "Segment", "Kernel corrupt or undefined.");
    return;
  }
  RunFilter(sigmaS, speedUp, sigmaR);
  if (errorState == 1) return;
  // Each adjacency after the first comes from the one before, and the
  // pixels take their final numbers at the end.
  trackRelabel = true;
  relabelCount = 0;
  // Two passes always; then one more after each pass that still fused.
  MergeSimilarRegions();
  int32_t before = regionTotal;
  MergeSimilarRegions();
  for (int passes = 2; passes < kMaxFusingPasses && regionTotal < before; ++passes) {
    before = regionTotal;
    MergeSimilarRegions();
  }
  AbsorbSmallRegions(minRegionPixels);
  ReleaseAdjacency();
  FlushLabels();
  trackRelabel = false;
  ReleaseArray(relabel);
}

int32_t msImageProcessor::CopyLabels(int32_t* labels) const {
  if (!outputsReady) return -1;
  for (int32_t p = 0; p < latticeSize; ++p) labels[p] = pixelLabel[static_cast<size_t>(p)] + 1;
  return regionTotal;
}

}  // namespace findrect
