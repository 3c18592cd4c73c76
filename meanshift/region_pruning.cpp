// SPDX-License-Identifier: Apache-2.0
// Small-region pruning: regions below a pixel count join their nearest neighbour.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "meanshift/ms_image_processor.h"

namespace findrect {

// Squared distance of the centres, with every component scaled by the first range subspace; the
// root is not needed for comparing. With q = 6, differences of 3, 0 and 6 give 0.25 + 0 + 1 =
// 1.25.
float msImageProcessor::RegionDistance(int32_t a, int32_t b) const {
  const size_t n = static_cast<size_t>(rangeDims);
  const float* ca = &regionCentre[static_cast<size_t>(a) * n];
  const float* cb = &regionCentre[static_cast<size_t>(b) * n];
  const float q = bandwidths[1] * supportLimits[1];
  float sum = 0;
  for (size_t k = 0; k < n; ++k) {
    const float e = (ca[k] - cb[k]) / q;
    sum += e * e;
  }
  return sum;
}

void msImageProcessor::AbsorbSmallRegions(int32_t minRegionPixels) {
  if (errorState == 1) return;
  const size_t n = static_cast<size_t>(rangeDims);
  std::vector<float> sums(static_cast<size_t>(regionTotal) * n);
  std::vector<int32_t> counts(static_cast<size_t>(regionTotal));
  std::vector<int32_t> map(static_cast<size_t>(regionTotal));
  int32_t absorbed;
  do {
    BuildAdjacency();
    if (errorState == 1) return;
    absorbed = 0;
    for (int32_t i = 0; i < regionTotal; ++i) {
      if (regionSize[static_cast<size_t>(i)] >= minRegionPixels) continue;
      int32_t l = regionLinks[static_cast<size_t>(i)].next;
      if (l < 0) continue;  // the only region of the picture
      ++absorbed;
      // Ascending lists: on equal distances the smaller region number stays.
      int32_t nearest = linkPool[static_cast<size_t>(l)].region;
      float best = RegionDistance(i, nearest);
      for (l = linkPool[static_cast<size_t>(l)].next; l >= 0; l = linkPool[static_cast<size_t>(l)].next) {
        const int32_t j = linkPool[static_cast<size_t>(l)].region;
        const float d = RegionDistance(i, j);
        if (d < best) {
          best = d;
          nearest = j;
        }
      }
      UniteRegions(i, nearest);
    }
    ApplyUnions(sums, counts, map);
  } while (absorbed > 0);
}

}  // namespace findrect
