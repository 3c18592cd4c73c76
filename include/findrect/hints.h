// SPDX-License-Identifier: Apache-2.0
// What the caller knows about a picture: regions that should count more
// (boosts) and regions a crop must keep.
#ifndef FINDRECT_HINTS_H
#define FINDRECT_HINTS_H

#include <cstddef>
#include <vector>

#include "findrect/crop_rect.h"
#include "findrect/status.h"

namespace findrect {

// The most boosts and the most keep rectangles one analysis takes. Each boost
// adds a pass over the working picture to the prior (about 1 ms), each keep
// rectangle a test per crop position; a detector's faces or products fit many
// times over, and a caller cannot make one call cost minutes.
constexpr size_t MaxBoosts = 256;
constexpr size_t MaxKeepRects = 256;

// A rectangle in full-picture pixels that adds a bell-shaped bump, scaled by
// weight, to the position prior (fused at 60 % with 40 % of the saliency).
struct Boost {
  CropRect rect;
  double weight = 1.0;  // finite and above 0
};

struct Hints {
  // Soft: bumps in the position prior. Each is clipped to the picture; one
  // wholly outside is ignored (Analysis::IgnoredBoosts lists it); a width or
  // height below 1 or a weight that is not finite and above 0 is an error.
  std::vector<Boost> boosts;
  // Hard: every crop must contain them whenever a crop of its shape can
  // (Crop::kept says whether it does). Each is clipped to the picture; a
  // width or height below 1, or one wholly outside the picture, is an error.
  std::vector<CropRect> keep;
};

// The checks that need no picture (at most MaxBoosts boosts and MaxKeepRects
// keep rectangles, sides of 1 or more, weights finite and above 0), so that a
// door can refuse bad hints before it reads a file: kInvalidArgument naming
// the first bad entry, e.g.
// "boost 2 (10,10,0,5): width and height must be at least 1", or the count:
// "300 boosts: at most 256 are allowed".
// Analysis::Run makes the same checks, and the ones that need the picture.
Status CheckHints(const Hints& hints);

}  // namespace findrect

#endif  // FINDRECT_HINTS_H
