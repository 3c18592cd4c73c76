// SPDX-License-Identifier: Apache-2.0
// The hints as the analysis uses them: checked against the picture, clipped
// to it, and the boosts carried to the working grid.
#ifndef FINDRECT_API_HINTS_CHECK_H
#define FINDRECT_API_HINTS_CHECK_H

#include <cstdint>
#include <vector>

#include "findrect/hints.h"
#include "findrect/picture.h"
#include "findrect/status.h"

namespace findrect {

struct PlacedHints {
  std::vector<Boost> workingBoosts;  // clipped, in the working grid, weights scaled to at most 1
  std::vector<Boost> ignoredBoosts;  // wholly outside the picture, as given
  std::vector<CropRect> keep;        // clipped, picture pixels
};

// CheckHints, then each rectangle clipped to the width x height picture: a
// boost wholly outside is set aside, a keep rectangle wholly outside is
// refused.
Status PlaceHints(const Hints& hints, int32_t width, int32_t height, const WorkingGeometry& geometry,
                  PlacedHints* placed);

}  // namespace findrect

#endif
