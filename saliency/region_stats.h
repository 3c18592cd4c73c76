// SPDX-License-Identifier: Apache-2.0
// Per-region running sums of the saliency stage.
#ifndef FINDRECT_SALIENCY_REGION_STATS_H
#define FINDRECT_SALIENCY_REGION_STATS_H

#include <cstdint>

#include "saliency/colour_features.h"
#include "saliency/neighbour_matrix.h"

namespace findrect {

// Sums from which a region's mean features and centroid follow (each sum
// divided by pixelCount, in double). A record with pixelCount 0 describes a
// region without pixels; its sums are 0.
struct RegionStats {
  double sumLuma;
  double sumChromaBlue;
  double sumChromaRed;
  double sumRowFraction;     // sum of y / height
  double sumColumnFraction;  // sum of x / width
  int32_t pixelCount;
};

// Sets every field of regionCount records to 0.
void ClearRegionStats(RegionStats* records, int32_t regionCount);

// Adds every pixel of labels (width x height, labels 1..regionCount, row by
// row) into the record of its region, on top of what the records hold.
// Nothing when an array is null or width or height <= 0.
void AccumulateRegionStats(const ColourFeature* features, const int32_t* labels, int32_t width,
                           int32_t height, RegionStats* records);

// Folds record source into record target and leaves source all 0.
void AbsorbRegionStats(RegionStats* records, int32_t source, int32_t target);

}  // namespace findrect

#endif
