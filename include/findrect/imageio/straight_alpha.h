// SPDX-License-Identifier: Apache-2.0
// The one rule for alpha in every decoder: the picture is analysed and
// written opaque, alpha dropped, each pixel keeping the colour that a
// picture with straight (unassociated) alpha stores for it. So the same
// pixels give the same crop whichever format holds them: PNG and WebP store
// straight colour (libpng and libwebp's non-premultiplied modes hand it over
// as stored, as libheif does unless the file says premultiplied), a TIFF's
// unassociated alpha is dropped, and premultiplied colour (a TIFF's
// associated alpha, a HEIF's premultiplied flag) is divided by its alpha
// here.
#ifndef FINDRECT_IMAGEIO_STRAIGHT_ALPHA_H
#define FINDRECT_IMAGEIO_STRAIGHT_ALPHA_H

#include <cstdint>

namespace findrect {
namespace imageio {

// The straight colour of a sample premultiplied by alpha, rounded to
// nearest and at most 255. Where alpha is 0 a premultiplied picture holds no
// colour at all: the stored sample (0 in a well-formed file) is kept.
inline uint8_t StraightColour(uint8_t premultiplied, uint8_t alpha) {
  if (alpha == 0) return premultiplied;
  const uint32_t c = (uint32_t{premultiplied} * 255 + alpha / 2u) / alpha;
  return static_cast<uint8_t>(c > 255 ? 255 : c);
}

}  // namespace imageio
}  // namespace findrect

#endif  // FINDRECT_IMAGEIO_STRAIGHT_ALPHA_H
