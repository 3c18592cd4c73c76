// SPDX-License-Identifier: Apache-2.0
#include "tools/output_images.h"

#include <vector>

#include "findrect/imageio/image_encode.h"

namespace findrect {

using imageio::ArgbToRgb;
using imageio::Raster;

Raster OverlayRaster(const imageio::DecodedImage& image, const std::vector<std::pair<CropRect, uint32_t>>& borders) {
  std::vector<uint32_t> pixels(image.argb.begin(), image.argb.end());
  for (const auto& [rect, colour] : borders) {
    // Refused only for an empty picture, which never decodes.
    (void)DrawCropBorder(pixels.data(), image.width, image.height, rect, colour);
  }
  return Raster{image.width, image.height, 3, ArgbToRgb(pixels.data(), pixels.size())};
}

Raster CropRaster(const imageio::DecodedImage& image, const CropRect& crop) {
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

}  // namespace findrect
