// SPDX-License-Identifier: Apache-2.0
#include "tools/output_images.h"

#include <cstddef>
#include <vector>

#include "findrect/imageio/image_encode.h"

namespace findrect {

using imageio::ArgbToRgb;
using imageio::Raster;

imageio::RasterView OverlayInPlace(imageio::DecodedImage* image,
                                   const std::vector<std::pair<CropRect, uint32_t>>& borders) {
  uint32_t* pixels = image->argb.data();
  for (const auto& [rect, colour] : borders) {
    // Refused only for an empty picture, which never decodes.
    (void)DrawCropBorder(pixels, image->width, image->height, rect, colour);
  }
  // Pixel i's three bytes go to 3i, never past the pixel still to be read
  // at 4i, so the buffer packs onto itself front to back.
  uint8_t* rgb = reinterpret_cast<uint8_t*>(pixels);
  for (size_t i = 0, n = image->argb.size(); i < n; ++i) {
    const uint32_t v = pixels[i];
    rgb[3 * i] = static_cast<uint8_t>(v >> 16);
    rgb[3 * i + 1] = static_cast<uint8_t>(v >> 8);
    rgb[3 * i + 2] = static_cast<uint8_t>(v);
  }
  return imageio::RasterView{image->width, image->height, 3, rgb};
}

Raster CropRaster(const imageio::DecodedImage& image, const CropRect& crop) {
  return CropRaster(image.argb.data(), image.width, crop);
}

Raster CropRaster(const uint32_t* argb, int32_t width, const CropRect& crop) {
  if (crop.width < 1 || crop.height < 1) return Raster{};
  Raster out{crop.width, crop.height, 3, {}};
  out.samples.reserve(static_cast<size_t>(crop.width) * static_cast<size_t>(crop.height) * 3);
  for (int32_t r = 0; r < crop.height; ++r) {
    const uint32_t* row = argb + static_cast<size_t>(crop.y + r) * static_cast<size_t>(width) + crop.x;
    const std::vector<uint8_t> rgb = ArgbToRgb(row, static_cast<size_t>(crop.width));
    out.samples.insert(out.samples.end(), rgb.begin(), rgb.end());
  }
  return out;
}

}  // namespace findrect
