// SPDX-License-Identifier: Apache-2.0
// A thumbnail from a reduced copy: the crop of the full picture resampled
// with a Lanczos filter whose taps sit where the copy's blocks really are,
// so the crop's origin keeps its place between them.
#ifndef FINDRECT_IMAGEIO_CROP_RESAMPLE_H
#define FINDRECT_IMAGEIO_CROP_RESAMPLE_H

#include <cstdint>
#include <string>
#include <vector>

#include "findrect/crop_rect.h"
#include "findrect/status.h"
#include "findrect/imageio/image_decode.h"
#include "findrect/imageio/reduced_copy.h"

namespace findrect {
namespace imageio {

// The factor to reduce a picture by for a thumbnail of outWidth x outHeight
// from a cropWidth x cropHeight crop: the largest that leaves the crop at
// least kReductionMargin times the thumbnail on each side, and 1 (the
// picture itself) when none does. A margin of 4 keeps a zone plate's
// thumbnail above 50 dB of the crop's own Lanczos; 2 gives 33 to 37 dB.
constexpr int32_t kReductionMargin = 4;
int32_t ReductionFactorFor(int32_t cropWidth, int32_t cropHeight, int32_t outWidth, int32_t outHeight);

// The same for a thumbnail of outWidth x outHeight of a width x height
// picture, its crop sized as the library sizes the crop of that ratio
// (CropSizeFor); 1 for a size with no crop.
int32_t ThumbnailReductionFor(int32_t width, int32_t height, int32_t outWidth, int32_t outHeight);

// The distinct factors of the sizes in sizes (each with .width and
// .height), in the order first asked: one reduced copy for each serves them
// all, each thumbnail from the copy of its own factor, so a thumbnail does
// not depend on the other sizes asked with it.
template <typename Sizes>
std::vector<int32_t> ThumbnailReductions(int32_t width, int32_t height, const Sizes& sizes) {
  std::vector<int32_t> factors;
  for (const auto& size : sizes) {
    const int32_t f = ThumbnailReductionFor(width, height, size.width, size.height);
    bool seen = false;
    for (int32_t g : factors) seen = seen || g == f;
    if (!seen) factors.push_back(f);
  }
  return factors;
}

// Resamples crop (pixels of the upright full picture that picture was
// reduced from) to outWidth x outHeight packed R, G, B bytes in *rgb: a
// separable Lanczos filter of three lobes, widened by the scale when
// shrinking, over the crop's pixels alone (weights renormalised at its
// edges), evaluated at the blocks' centres with each block weighted by its
// pixels and the blocks' own blur undone to second order. From a copy of
// factor 1 this is the Lanczos of the crop itself. kInvalidArgument when the
// copy is empty, the crop is empty or leaves the picture, or a size is below
// 1; kOutOfMemory when memory runs out; *rgb is then empty.
Status ResampleCrop(const ReducedImage& picture, const CropRect& crop, int32_t outWidth, int32_t outHeight,
                    std::vector<uint8_t>* rgb);
// The same from the full picture itself (a copy of factor 1).
Status ResampleCrop(const DecodedImage& picture, const CropRect& crop, int32_t outWidth, int32_t outHeight,
                    std::vector<uint8_t>* rgb);

}  // namespace imageio
}  // namespace findrect

#endif  // FINDRECT_IMAGEIO_CROP_RESAMPLE_H
