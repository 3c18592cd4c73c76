// SPDX-License-Identifier: Apache-2.0
// Entry point of the mean shift segmenter for the rest of the library.
#ifndef FINDRECT_MEANSHIFT_SEGMENT_IMAGE_H
#define FINDRECT_MEANSHIFT_SEGMENT_IMAGE_H

#include <cstdint>

namespace findrect {

// Segments a BgrImage (3 bytes per pixel, blue first, 3 x width bytes per row)
// into regions of similar colour with the fixed parameters of the library
// (sigmaS 7, sigmaR 6.5, speed-up level 2, regions of at least 20 pixels).
// Writes width x height labels, row-major: region number + 1, so the values
// run from 1 to the returned count and every value in that range occurs.
// Returns 0 when pixels or labels is null, -1 when the size is invalid (the
// labels are then not written).
int32_t SegmentImage(const uint8_t* pixels, int32_t width, int32_t height, int32_t* labels);

struct SegmentWorkspace;

// The same, with the working arrays of workspace (see segment_workspace.h;
// null: fresh ones); the labels are the same either way.
int32_t SegmentImage(const uint8_t* pixels, int32_t width, int32_t height, int32_t* labels,
                     SegmentWorkspace* workspace);

}  // namespace findrect

#endif
