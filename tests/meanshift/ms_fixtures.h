// SPDX-License-Identifier: Apache-2.0
// Small segmenters and pictures for the engine's tests.
#ifndef FINDRECT_TESTS_MEANSHIFT_MS_FIXTURES_H
#define FINDRECT_TESTS_MEANSHIFT_MS_FIXTURES_H

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "meanshift/ms_image_processor.h"

namespace findrect {
namespace testing {

// A segmenter with a lattice of the given features, the kernel a Segment run
// leaves behind (uniform, spatial 7, range sigmaR) and allocated outputs.
inline std::unique_ptr<msImageProcessor> MakeSegmenter(int32_t width, int32_t height,
                                                       int32_t dims,
                                                       const std::vector<float>& features,
                                                       float sigmaR = 6.5f) {
  auto ms = std::make_unique<msImageProcessor>();
  ms->SetLattice(features.data(), height, width, dims);
  const int32_t types[2] = {KernelUniform, KernelUniform};
  const float widths[2] = {7.0f, sigmaR};
  const int32_t sizes[2] = {2, dims};
  ms->SetKernel(types, widths, sizes, 2);
  ms->AllocateOutputs();
  return ms;
}

// Regions given directly: a label per pixel (0 .. count - 1) and a centre and
// size per region, as labelling would leave them.
inline std::unique_ptr<msImageProcessor> MakeRegions(int32_t width, int32_t height,
                                                     const std::vector<int32_t>& labels,
                                                     const std::vector<std::vector<float>>& centres) {
  const int32_t dims = static_cast<int32_t>(centres.front().size());
  auto ms = MakeSegmenter(width, height, dims,
                          std::vector<float>(static_cast<size_t>(width) * height * dims));
  ms->regionTotal = static_cast<int32_t>(centres.size());
  for (size_t r = 0; r < centres.size(); ++r) {
    for (int32_t k = 0; k < dims; ++k) ms->regionCentre[r * dims + k] = centres[r][k];
    ms->regionSize[r] = 0;
  }
  for (size_t p = 0; p < labels.size(); ++p) {
    ms->pixelLabel[p] = labels[p];
    ++ms->regionSize[labels[p]];
  }
  return ms;
}

// A label map painted by f(x, y).
inline std::vector<int32_t> PaintLabels(int32_t width, int32_t height,
                                        const std::function<int32_t(int32_t, int32_t)>& f) {
  std::vector<int32_t> labels(static_cast<size_t>(width) * height);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) labels[static_cast<size_t>(y) * width + x] = f(x, y);
  }
  return labels;
}

// The neighbour list of region r, in list order.
inline std::vector<int32_t> Neighbours(const msImageProcessor& ms, int32_t r) {
  std::vector<int32_t> out;
  for (int32_t l = ms.regionLinks[r].next; l >= 0; l = ms.linkPool[l].next) {
    out.push_back(ms.linkPool[l].region);
  }
  return out;
}

// A BgrImage painted by f(x, y, bgr).
inline std::vector<uint8_t> PaintBgr(int32_t width, int32_t height,
                                     const std::function<void(int32_t, int32_t, uint8_t*)>& f) {
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 3);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) f(x, y, &pixels[(static_cast<size_t>(y) * width + x) * 3]);
  }
  return pixels;
}

}  // namespace testing
}  // namespace findrect

#endif
