// SPDX-License-Identifier: Apache-2.0
// Window-based merging of the regions of one level: ConsolidateRegions and
// its steps.
#ifndef FINDRECT_SALIENCY_REGION_MERGING_H
#define FINDRECT_SALIENCY_REGION_MERGING_H

#include <cstdint>

#include "saliency/colour_features.h"
#include "saliency/neighbour_matrix.h"
#include "saliency/region_stats.h"

namespace findrect {

// Entries per row of the LabelIntegral for a picture width and pad:
// width + 2 x pad + 1 (width + windowSide for the odd window sides in use).
inline int64_t LabelIntegralStride(int32_t width, int32_t pad) {
  return static_cast<int64_t>(width) + 2 * static_cast<int64_t>(pad) + 1;
}

// Fills integral, (height + 2 x pad + 1) rows of LabelIntegralStride entries,
// with the summed-area table of the label map extended by pad copies of its
// border labels on every side: row 0 and column 0 are 0, entry (r, k) the sum
// over extended rows 0..r-1 and columns 0..k-1. 64-bit, so the sums stay
// exact with thousands of regions. Nothing when an array is null or
// width or height <= 0.
void BuildLabelIntegral(const int32_t* labels, int32_t width, int32_t height, int64_t* integral,
                        int32_t pad);

// The window test of one level, with the integral built at pad =
// windowSide / 2: a region is fit (regionStatus = its own index, hasCore 1)
// when the windowSide x windowSide square centred on one of its pixels sums
// to windowSide^2 times its label, and unfit (-1) otherwise. Regions without
// pixels are left as they are (0). Nothing when labels, integral or
// regionStatus is null or width or height <= 0.
void FindCoreRegions(const int32_t* labels, const int64_t* integral, int32_t width, int32_t height,
                     int32_t* regionStatus, uint8_t* hasCore, int32_t regionCount,
                     int32_t windowSide);

// One merge pass: in increasing index, every unfit region with pixels is
// absorbed by its neighbour with pixels of the closest mean features (ties to
// the lower index), which is then kept for the rest of the pass; an unfit
// region without such a neighbour keeps its label. regionStatus receives the
// mapping for ApplyRegionMapping. Returns the number of regions absorbed.
int32_t MergeUnfitRegions(RegionStats* records, NeighbourMatrix& matrix, int32_t* regionStatus,
                          int32_t regionCount);

// Resolves regionStatus to the root of every region and relabels the map.
void ApplyRegionMapping(int32_t* labels, int32_t width, int32_t height, int32_t* regionStatus,
                        int32_t regionCount);

// Merges the regions of labels (width x height, labels 1..regionCount, in
// place) pass after pass until every region is fit for windowSide (odd) or a
// pass absorbs nothing. Regions keep their indices. On return records
// (regionCount of them) hold the sums of the consolidated regions. Nothing
// when an array is null, a size is <= 0 or windowSide < 1.
void ConsolidateRegions(RegionStats* records, const ColourFeature* features, int32_t* labels,
                        int32_t width, int32_t height, int32_t regionCount, int32_t windowSide);

// The same, where recordsFresh says that records already hold what
// ClearRegionStats and AccumulateRegionStats would put there for labels, so
// they are not refilled. Returns whether any region was absorbed; when none
// was, records still hold those fresh sums.
bool ConsolidateRegions(RegionStats* records, const ColourFeature* features, int32_t* labels,
                        int32_t width, int32_t height, int32_t regionCount, int32_t windowSide,
                        bool recordsFresh);

// The same with the caller's matrix: when matrixFresh it already holds the
// marks of labels (MarkNeighbours on a clear matrix), else it is cleared and
// marked. On return it holds the marks of the consolidated map, so the next
// level, which starts from a copy of that map, can take it as it is.
bool ConsolidateRegions(RegionStats* records, const ColourFeature* features, int32_t* labels,
                        int32_t width, int32_t height, int32_t regionCount, int32_t windowSide,
                        bool recordsFresh, NeighbourMatrix& matrix, bool matrixFresh);

}  // namespace findrect

#endif
