// SPDX-License-Identifier: Apache-2.0
// The working arrays of the bucket filters, kept apart from the segmenter so
// that a caller can keep them between runs: a run only resizes them (no
// fresh pages once they are large enough) and writes each entry before it
// reads it.
#ifndef FINDRECT_MEANSHIFT_BUCKET_BUFFERS_H
#define FINDRECT_MEANSHIFT_BUCKET_BUFFERS_H

#include <cstdint>

#include "meanshift/mean_shift.h"

namespace findrect {

struct BucketBuffers {
  WorkArray<float> table;      // normalised points, point by point
  WorkArray<int32_t> cellStart;  // first slot of every cell, and the end
  WorkArray<int32_t> order;    // point of every slot
  WorkArray<float> planes;     // one coordinate per plane, slot by slot
  WorkArray<float> weights;    // per slot; empty when every weight is 1
  WorkArray<uint32_t> passing;  // a gather's passing slots
};

}  // namespace findrect

#endif
