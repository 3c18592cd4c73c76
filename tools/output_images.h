// SPDX-License-Identifier: Apache-2.0
// The pictures that --draw and --crop write (the saliency and segment maps
// come from imageio's rasters).
#ifndef FINDRECT_TOOLS_OUTPUT_IMAGES_H
#define FINDRECT_TOOLS_OUTPUT_IMAGES_H

#include <cstdint>
#include <utility>
#include <vector>

#include "findrect/findrect.h"
#include "findrect/imageio/image_decode.h"
#include "findrect/imageio/raster.h"

namespace findrect {

// The picture with each rectangle's border drawn by DrawCropBorder in its
// colour, in order (a later border covers an earlier one where they meet),
// made in the picture's own memory so that a large picture is not held
// twice: the borders are drawn into its pixels, which are then packed as R,
// G, B samples. The view points into image->argb, whose pixels are spent.
imageio::RasterView OverlayInPlace(imageio::DecodedImage* image,
                                   const std::vector<std::pair<CropRect, uint32_t>>& borders);

// The crop's pixels; empty (0 x 0) when the crop is.
imageio::Raster CropRaster(const imageio::DecodedImage& image, const CropRect& crop);
// The same from rows of width ARGB pixels.
imageio::Raster CropRaster(const uint32_t* argb, int32_t width, const CropRect& crop);

}  // namespace findrect

#endif  // FINDRECT_TOOLS_OUTPUT_IMAGES_H
