// SPDX-License-Identifier: Apache-2.0
// Filter dispatch and the output arrays the filters and later stages share.
#include <algorithm>
#include <cstdint>

#include "meanshift/ms_image_processor.h"

namespace findrect {

void msImageProcessor::SetBasinThreshold(float value) { basinThreshold = value; }

void msImageProcessor::RunFilter(int32_t sigmaS, int32_t speedUp, float sigmaR) {
  CheckReady(static_cast<int64_t>(rangeDims) + 2);
  if (errorState == 1) return;
  if (!outputsReady) AllocateOutputs();
  if (errorState == 1) return;
  // Left unset: the filters clear the marks themselves. The members of a
  // path are grown as the bucket filters collect them.
  AllocateWorkArray(basinMarks, latticeSize);
  basinMembers.clear();
  const float s = static_cast<float>(sigmaS);
  switch (speedUp) {
    case 0:
      FilterPlain(s, sigmaR);
      break;
    case 1:
      FilterBasins(s, sigmaR);
      break;
    case 2:
      FilterBasinsFast(s, sigmaR);
      break;
    default:  // no filter: the modes stay as they are
      break;
  }
  ReleaseArray(basinMarks);
  ReleaseArray(basinMembers);
  basinMemberCount = 0;
  if (errorState == 1) return;
  std::copy(pointModes.begin(), pointModes.end(), filteredImage.begin());
  LabelRegions();
}

void msImageProcessor::ReleaseOutputs() {
  ReleaseArray(pointModes);
  ReleaseArray(regionCentre);
  ReleaseArray(pixelLabel);
  ReleaseArray(regionSize);
  ReleaseArray(growStack);
  ReleaseArray(filteredImage);
  regionTotal = 0;
  outputsReady = false;
}

void msImageProcessor::AllocateOutputs() {
  // Resized, not freed first: arrays lent by a caller keep their pages.
  regionTotal = 0;
  outputsReady = false;
  const int64_t count = latticeSize;
  const int64_t n = rangeDims;
  // The modes are zero-filled: a run without a filter (an unknown speed-up
  // level) then labels defined values. The rest is left unset: labelling
  // writes every label and size and each region's centre before reading
  // it, and the features are copied in full from the modes.
  AllocateArray(pointModes, count * n);
  AllocateWorkArray(regionCentre, (n + 2) * count);
  AllocateWorkArray(pixelLabel, count);
  AllocateWorkArray(regionSize, count);
  AllocateWorkArray(growStack, count);
  AllocateWorkArray(filteredImage, count * n);
  outputsReady = true;
}

}  // namespace findrect
