// SPDX-License-Identifier: Apache-2.0
// Per-pixel colour features of the saliency stage.
#ifndef FINDRECT_SALIENCY_COLOUR_FEATURES_H
#define FINDRECT_SALIENCY_COLOUR_FEATURES_H

#include <cstdint>
#include <vector>

namespace findrect {

// BT.601 luma and colour differences of one pixel, stretched linearly onto
// 0..100, -134..220 and -140..122.
struct ColourFeature {
  float luma;
  float chromaBlue;
  float chromaRed;
};

// A picture's features: width x height entries, row-major, pixel (x, y) at
// y x width + x.
using FeatureMap = std::vector<ColourFeature>;

// Writes the ColourFeature of each of width x height pixels into features
// (caller-allocated, width x height entries). pixels holds blue, green, red
// at bytes 0, 1, 2 of each pixel, pixelStep bytes apart, rows without gaps.
// Reads and writes nothing when width x height <= 0 or an array is null.
// Returns 0.
int32_t ComputeColourFeatures(const uint8_t* pixels, int32_t width, int32_t height,
                              int32_t pixelStep, ColourFeature* features);

}  // namespace findrect

#endif
