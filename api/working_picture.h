// SPDX-License-Identifier: Apache-2.0
// The working picture (a BgrImage) taken from a picture view or a row reader.
#ifndef FINDRECT_API_WORKING_PICTURE_H
#define FINDRECT_API_WORKING_PICTURE_H

#include <cstdint>

#include "findrect/picture.h"
#include "findrect/status.h"

namespace findrect {

// Fills bgr (3 x workingWidth x workingHeight bytes, packed rows) with pixel
// (r x step, c x step) of the picture as blue, green, red, exactly as
// SampleBgrImage does for ARGB. The picture has passed CheckPicture.
Status SampleWorkingPicture(const PictureView& picture, const WorkingGeometry& geometry, uint8_t* bgr);
// The same through the reader; its error Status comes back unchanged.
Status SampleWorkingPicture(const RowSource& picture, const WorkingGeometry& geometry, uint8_t* bgr);

}  // namespace findrect

#endif
