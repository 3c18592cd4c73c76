// SPDX-License-Identifier: Apache-2.0
// Small label maps and feature maps for the saliency tests.
#ifndef FINDRECT_TESTS_SALIENCY_LABEL_MAPS_H
#define FINDRECT_TESTS_SALIENCY_LABEL_MAPS_H

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "saliency/colour_features.h"

namespace findrect::test {

struct LabelMap {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<int32_t> labels;

  int32_t& at(int32_t x, int32_t y) { return labels[static_cast<size_t>(y) * width + x]; }
  int32_t at(int32_t x, int32_t y) const { return labels[static_cast<size_t>(y) * width + x]; }
};

// Rows of labels, top row first.
inline LabelMap Rows(const std::vector<std::vector<int32_t>>& rows) {
  LabelMap map;
  map.height = static_cast<int32_t>(rows.size());
  map.width = static_cast<int32_t>(rows.front().size());
  for (const auto& row : rows) map.labels.insert(map.labels.end(), row.begin(), row.end());
  return map;
}

// A width x height map whose pixel (x, y) carries label(x, y).
template <typename F>
LabelMap Painted(int32_t width, int32_t height, F label) {
  LabelMap map{width, height, std::vector<int32_t>(static_cast<size_t>(width) * height)};
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) map.at(x, y) = label(x, y);
  }
  return map;
}

// Every pixel gets the feature of its label (colours[label - 1]).
inline FeatureMap FeaturesOf(const LabelMap& map, const std::vector<ColourFeature>& colours) {
  FeatureMap features(map.labels.size());
  for (size_t p = 0; p < map.labels.size(); ++p) features[p] = colours[map.labels[p] - 1];
  return features;
}

// Random, widely spread features: one per region, each pixel jittered a little.
inline FeatureMap RandomFeaturesOf(const LabelMap& map, int32_t regionCount, std::mt19937& rng) {
  std::uniform_real_distribution<float> luma(0.0f, 100.0f);
  std::uniform_real_distribution<float> blue(-134.0f, 220.0f);
  std::uniform_real_distribution<float> red(-140.0f, 122.0f);
  std::uniform_real_distribution<float> jitter(-2.0f, 2.0f);
  std::vector<ColourFeature> colours(regionCount);
  for (auto& c : colours) c = {luma(rng), blue(rng), red(rng)};
  FeatureMap features(map.labels.size());
  for (size_t p = 0; p < map.labels.size(); ++p) {
    const ColourFeature& c = colours[map.labels[p] - 1];
    features[p] = {c.luma + jitter(rng), c.chromaBlue + jitter(rng), c.chromaRed + jitter(rng)};
  }
  return features;
}

// A random map of rectangular cells of sides 1..maxCell, some pixels moved to
// a neighbouring cell's label, and labels shuffled over 1..regionCount (some
// labels may end up without pixels). Sets regionCount.
inline LabelMap RandomCells(int32_t width, int32_t height, int32_t maxCell, std::mt19937& rng,
                            int32_t& regionCount) {
  std::uniform_int_distribution<int32_t> side(1, maxCell);
  std::vector<int32_t> columnCell(width), rowCell(height);
  int32_t columns = 0, rows = 0;
  for (int32_t x = 0; x < width;) {
    const int32_t s = side(rng);
    for (int32_t k = 0; k < s && x < width; ++k) columnCell[x++] = columns;
    ++columns;
  }
  for (int32_t y = 0; y < height;) {
    const int32_t s = side(rng);
    for (int32_t k = 0; k < s && y < height; ++k) rowCell[y++] = rows;
    ++rows;
  }
  regionCount = columns * rows + 3;  // a few labels that no pixel carries
  std::vector<int32_t> shuffled(regionCount);
  for (int32_t i = 0; i < regionCount; ++i) shuffled[i] = i + 1;
  std::shuffle(shuffled.begin(), shuffled.end(), rng);
  LabelMap map = Painted(width, height, [&](int32_t x, int32_t y) {
    return shuffled[rowCell[y] * columns + columnCell[x]];
  });
  std::uniform_int_distribution<int32_t> coin(0, 9);
  for (int32_t y = 1; y < height; ++y) {
    for (int32_t x = 1; x < width; ++x) {
      const int32_t c = coin(rng);
      if (c == 0) map.at(x, y) = map.at(x - 1, y);
      if (c == 1) map.at(x, y) = map.at(x, y - 1);
    }
  }
  return map;
}

}  // namespace findrect::test

#endif
