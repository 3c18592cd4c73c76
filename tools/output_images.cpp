// SPDX-License-Identifier: Apache-2.0
#include "tools/output_images.h"

namespace findrect {

Raster OverlayRaster(const DecodedImage& image, const CropRect& crop) {
  std::vector<uint32_t> pixels(image.argb.begin(), image.argb.end());
  DrawSalientRect(pixels.data(), image.width, image.height, crop.x, crop.y, crop.width, crop.height);
  return Raster{image.width, image.height, 3, ArgbToRgb(pixels.data(), pixels.size())};
}

Raster CropRaster(const DecodedImage& image, const CropRect& crop) {
  if (crop.width < 1 || crop.height < 1) return Raster{};
  Raster out{crop.width, crop.height, 3, {}};
  out.samples.reserve(static_cast<size_t>(crop.width) * crop.height * 3);
  for (int32_t r = 0; r < crop.height; ++r) {
    const uint32_t* row = image.argb.data() + static_cast<size_t>(crop.y + r) * image.width + crop.x;
    const std::vector<uint8_t> rgb = ArgbToRgb(row, static_cast<size_t>(crop.width));
    out.samples.insert(out.samples.end(), rgb.begin(), rgb.end());
  }
  return out;
}

Raster SaliencyRaster(const CropAnalysis& analysis) {
  return Raster{analysis.workingWidth, analysis.workingHeight, 1, analysis.fusedMap};
}

uint32_t LabelColour(int32_t label) {
  // Multiplying by an odd number and xor-shifting right are both one-to-one
  // on 24 bits, so different labels keep different colours while
  // neighbouring labels land far apart.
  uint32_t v = (static_cast<uint32_t>(label) * 0x9E3779u) & 0xFFFFFFu;
  v ^= v >> 12;
  v = (v * 0x5BD1E5u) & 0xFFFFFFu;
  v ^= v >> 7;
  return v;
}

Raster SegmentRaster(const CropAnalysis& analysis) {
  Raster out{analysis.workingWidth, analysis.workingHeight, 3, {}};
  out.samples.resize(analysis.segmentLabels.size() * 3);
  for (size_t i = 0; i < analysis.segmentLabels.size(); ++i) {
    const uint32_t colour = LabelColour(analysis.segmentLabels[i]);
    out.samples[3 * i] = static_cast<uint8_t>(colour >> 16);
    out.samples[3 * i + 1] = static_cast<uint8_t>(colour >> 8);
    out.samples[3 * i + 2] = static_cast<uint8_t>(colour);
  }
  return out;
}

}  // namespace findrect
