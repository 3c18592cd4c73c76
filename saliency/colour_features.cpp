// SPDX-License-Identifier: Apache-2.0
#include "saliency/colour_features.h"

#include <algorithm>
#include <cstddef>

namespace findrect {

int32_t ComputeColourFeatures(const uint8_t* pixels, int32_t width, int32_t height,
                              int32_t pixelStep, ColourFeature* features) {
  if (pixels == nullptr || features == nullptr || width <= 0 || height <= 0) return 0;
  // The three rescalings of every byte value, each computed as the per-pixel
  // expression would be, so a lookup gives the same floats.
  float lumaOf[256], blueOf[256], redOf[256];
  for (int32_t v = 0; v < 256; ++v) {
    lumaOf[v] = static_cast<float>(v) * 100.0f / 255.0f;
    blueOf[v] = static_cast<float>(v) * 354.0f / 255.0f - 134.0f;
    redOf[v] = static_cast<float>(v) * 262.0f / 255.0f - 140.0f;
  }
  const std::ptrdiff_t count = static_cast<std::ptrdiff_t>(width) * height;
  const uint8_t* pixel = pixels;
  for (std::ptrdiff_t i = 0; i < count; ++i, pixel += pixelStep) {
    const int32_t b = pixel[0];
    const int32_t g = pixel[1];
    const int32_t r = pixel[2];
    // 14-bit fixed point; the colour differences divide (truncating toward
    // zero), which is not the same as shifting negative numerators.
    const int32_t y = (9617 * g + 1868 * b + 4899 * r + 8192) >> 14;
    const int32_t cb = (9241 * (b - y) + 8192) / 16384;
    const int32_t cr = (11682 * (r - y) + 8192) / 16384;
    const int32_t cb8 = std::clamp(cb + 128, 0, 255);
    const int32_t cr8 = std::clamp(cr + 128, 0, 255);
    features[i].luma = lumaOf[y];
    features[i].chromaBlue = blueOf[cb8];
    features[i].chromaRed = redOf[cr8];
  }
  return 0;
}

}  // namespace findrect
