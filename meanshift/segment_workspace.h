// SPDX-License-Identifier: Apache-2.0
// Working arrays of SegmentImage that a caller keeps between calls, so that
// repeated calls reuse their pages instead of faulting in fresh ones.
//
// Thread rules: a workspace serves one call at a time (keep one per thread);
// it holds no result between calls (every entry is written before it is
// read in the next call, so results never depend on what it held) and may
// be destroyed or moved between calls. It keeps the storage of the largest
// picture it has served until it is destroyed.
#ifndef FINDRECT_MEANSHIFT_SEGMENT_WORKSPACE_H
#define FINDRECT_MEANSHIFT_SEGMENT_WORKSPACE_H

#include <vector>

#include "meanshift/bucket_buffers.h"
#include "meanshift/mean_shift.h"

namespace findrect {

struct SegmentWorkspace {
  BucketBuffers buckets;
  WorkArray<float> loadBuffer;
  // The segmenter's own arrays, lent to it for a call and taken back after.
  std::vector<float> rangeData;
  std::vector<float> pointSuppression;
  WorkArray<float> pointModes;
  WorkArray<float> filteredImage;
  WorkArray<float> regionCentre;
  WorkArray<int32_t> pixelLabel;
  WorkArray<int32_t> regionSize;
  WorkArray<int32_t> growStack;
};

}  // namespace findrect

#endif
