// SPDX-License-Identifier: Apache-2.0
#include "findrect/imageio/raster.h"

namespace findrect {
namespace imageio {

Raster SaliencyRaster(int32_t width, int32_t height, const std::vector<uint8_t>& fusedMap) {
  return Raster{width, height, 1, fusedMap};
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

Raster SegmentRaster(int32_t width, int32_t height, const std::vector<int32_t>& labels) {
  Raster out{width, height, 3, {}};
  out.samples.resize(labels.size() * 3);
  for (size_t i = 0; i < labels.size(); ++i) {
    const uint32_t colour = LabelColour(labels[i]);
    out.samples[3 * i] = static_cast<uint8_t>(colour >> 16);
    out.samples[3 * i + 1] = static_cast<uint8_t>(colour >> 8);
    out.samples[3 * i + 2] = static_cast<uint8_t>(colour);
  }
  return out;
}

}  // namespace imageio
}  // namespace findrect
