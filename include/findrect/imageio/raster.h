// SPDX-License-Identifier: Apache-2.0
// Pictures of what the analysis saw, ready for EncodeImage: the fused map
// as grey and the segmenter's labels in colour, at the working size.
#ifndef FINDRECT_IMAGEIO_RASTER_H
#define FINDRECT_IMAGEIO_RASTER_H

#include <cstdint>
#include <vector>

#include "findrect/imageio/image_encode.h"

namespace findrect {
namespace imageio {

// Samples for EncodeImage together with their size.
struct Raster {
  int32_t width = 0;
  int32_t height = 0;
  int channels = 3;
  std::vector<uint8_t> samples;

  RasterView View() const { return RasterView{width, height, channels, samples.data()}; }
};

// A width x height map (0..255, row-major) as grey.
Raster SaliencyRaster(int32_t width, int32_t height, const std::vector<uint8_t>& fusedMap);

// width x height segment labels, each region in its own colour (LabelColour).
Raster SegmentRaster(int32_t width, int32_t height, const std::vector<int32_t>& labels);

// The colour of a label, 0xRRGGBB: distinct for distinct labels below 2^24.
uint32_t LabelColour(int32_t label);

}  // namespace imageio
}  // namespace findrect

#endif  // FINDRECT_IMAGEIO_RASTER_H
