// SPDX-License-Identifier: Apache-2.0
// The pictures that --draw, --crop, --saliency and --segments write.
#ifndef FINDRECT_TOOLS_OUTPUT_IMAGES_H
#define FINDRECT_TOOLS_OUTPUT_IMAGES_H

#include <cstdint>
#include <vector>

#include "findrect/findrect.h"
#include "tools/image_decode.h"
#include "tools/image_encode.h"

namespace findrect {

// Samples for EncodeImage together with their size.
struct Raster {
  int32_t width = 0;
  int32_t height = 0;
  int channels = 3;
  std::vector<uint8_t> samples;

  RasterView View() const { return RasterView{width, height, channels, samples.data()}; }
};

// The picture with the crop's border drawn by DrawSalientRect.
Raster OverlayRaster(const DecodedImage& image, const CropRect& crop);

// The crop's pixels; empty (0 x 0) when the crop is.
Raster CropRaster(const DecodedImage& image, const CropRect& crop);

// The fused map the window search ran on, as grey, at the working size.
Raster SaliencyRaster(const CropAnalysis& analysis);

// The segmenter's labels, each region in its own colour, at the working size.
Raster SegmentRaster(const CropAnalysis& analysis);

// The colour of a label: distinct for distinct labels below 2^24.
uint32_t LabelColour(int32_t label);

}  // namespace findrect

#endif  // FINDRECT_TOOLS_OUTPUT_IMAGES_H
