// SPDX-License-Identifier: Apache-2.0
#include "crop/locate_square_crop.h"

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

#include "crop/saliency_fusion.h"
#include "crop/window_search.h"
#include "findrect/findrect.h"
#include "saliency/saliency_planes.h"

namespace findrect {

int32_t ReductionShift(int32_t width, int32_t height) {
  int32_t longSide = std::max(width, height);
  int32_t k = 0;
  while (longSide > MaxWorkingSide) {
    longSide >>= 1;
    ++k;
  }
  return k;
}

void SampleBgrImage(const uint32_t* pixels, int32_t fullWidth, int32_t step, uint8_t* bgr,
                    int32_t reducedWidth, int32_t reducedHeight, int32_t stride) {
  for (int32_t r = 0; r < reducedHeight; ++r) {
    // 64-bit: row x step x fullWidth may pass 2^31 for a caller's huge picture.
    const uint32_t* source =
        pixels + static_cast<size_t>(r) * static_cast<size_t>(step) * static_cast<size_t>(fullWidth);
    uint8_t* out = bgr + static_cast<size_t>(r) * static_cast<size_t>(stride);
    for (int32_t c = 0; c < reducedWidth; ++c) {
      const uint32_t v = source[static_cast<size_t>(c) * static_cast<size_t>(step)];
      out[3 * c] = static_cast<uint8_t>(v & 0xFF);
      out[3 * c + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
      out[3 * c + 2] = static_cast<uint8_t>((v >> 16) & 0xFF);
    }
  }
}

CropRect SearchSquareCrop(BgrSampler& sampler, int32_t width, int32_t height,
                          const std::vector<CropRect>& boosts, CropAnalysis* analysis) {
  if (width < 1 || height < 1) return CropRect{0, 0, 0, 0};
  const CropRect whole{0, 0, width, width};
  // Nothing to slide: no buffer is allocated and no pixel is read.
  if (width == height && analysis == nullptr) return whole;

  const int32_t k = ReductionShift(width, height);
  const int32_t step = int32_t{1} << k;
  const int32_t reducedWidth = width >> k;
  const int32_t reducedHeight = height >> k;
  if (analysis != nullptr) {
    analysis->shift = k;
    analysis->workingWidth = reducedWidth;
    analysis->workingHeight = reducedHeight;
  }
  // A short side below the step leaves no pixel to rate (2000 x 3 reduces to
  // 500 x 0): the empty window, without a saliency stage.
  if (reducedWidth == 0 || reducedHeight == 0) return CropRect{0, 0, 0, 0};

  const size_t n = static_cast<size_t>(reducedWidth) * static_cast<size_t>(reducedHeight);
  std::vector<uint8_t> planes(3 * n);
  std::vector<uint8_t> map(n);
  std::vector<uint8_t> bgr(3 * n);
  std::vector<CropRect> priorRects;
  priorRects.reserve(boosts.size());
  for (const CropRect& b : boosts) {
    // The same shift as the picture; a boost never shrinks to nothing.
    priorRects.push_back(CropRect{b.x >> k, b.y >> k, std::max(b.width >> k, 1), std::max(b.height >> k, 1)});
  }

  sampler.Sample(step, bgr.data(), reducedWidth, reducedHeight, 3 * reducedWidth);
  if (analysis != nullptr) {
    std::vector<int32_t> labels(n);
    analysis->regionCount =
        ComputeSaliencyPlanesTraced(bgr.data(), reducedWidth, reducedHeight, planes.data(), labels.data());
    analysis->segmentLabels = std::move(labels);
  } else {
    ComputeSaliencyPlanes(bgr.data(), reducedWidth, reducedHeight, planes.data());
  }
  ComputePositionPrior(map.data(), reducedWidth, reducedHeight, priorRects);
  // The map is the prior and then, in place, the fused map.
  FuseSaliency(planes.data(), map.data(), reducedWidth, reducedHeight, map.data());

  int32_t offsetX = 0;
  int32_t offsetY = 0;
  int32_t side = 0;
  int32_t sideAgain = 0;
  FindCropWindow(map.data(), reducedWidth, reducedHeight, &offsetX, &offsetY, &side, &sideAgain);
  if (analysis != nullptr) {
    analysis->planes = std::move(planes);
    analysis->fusedMap = std::move(map);
  }
  if (width == height) return whole;
  return CropRect{offsetX << k, offsetY << k, side << k, sideAgain << k};
}

namespace {

bool BoostsInside(const std::vector<CropRect>& boosts, int32_t width, int32_t height) {
  for (const CropRect& b : boosts) {
    if (b.width < 1 || b.height < 1 || b.x < 0 || b.y < 0) return false;
    if (static_cast<int64_t>(b.x) + b.width > width) return false;
    if (static_cast<int64_t>(b.y) + b.height > height) return false;
  }
  return true;
}

// A picture in memory, W pixels per row.
class ArraySampler final : public BgrSampler {
 public:
  ArraySampler(const uint32_t* pixels, int32_t width) : pixels_(pixels), width_(width) {}
  void Sample(int32_t step, uint8_t* bgr, int32_t reducedWidth, int32_t reducedHeight,
              int32_t stride) override {
    SampleBgrImage(pixels_, width_, step, bgr, reducedWidth, reducedHeight, stride);
  }

 private:
  const uint32_t* pixels_;
  int32_t width_;
};

// Without pixels only a square picture has an answer.
CropRect WithoutPixels(int32_t width, int32_t height) {
  return width == height && width >= 1 ? CropRect{0, 0, width, width} : CropRect{0, 0, 0, 0};
}

}  // namespace

void LocateSquareCrop(const uint32_t* pixels, int32_t width, int32_t height, int32_t* x, int32_t* y,
                      int32_t* cropWidth, int32_t* cropHeight) {
  ArraySampler sampler(pixels, width);
  const CropRect crop = pixels != nullptr ? SearchSquareCrop(sampler, width, height, {}, nullptr)
                                          : WithoutPixels(width, height);
  *x = crop.x;
  *y = crop.y;
  *cropWidth = crop.width;
  *cropHeight = crop.height;
}

bool LocateSquareCrop(const uint32_t* pixels, int32_t width, int32_t height,
                      const std::vector<CropRect>& boosts, CropRect* crop) {
  if (!BoostsInside(boosts, width, height)) return false;
  ArraySampler sampler(pixels, width);
  const CropRect found = pixels != nullptr ? SearchSquareCrop(sampler, width, height, boosts, nullptr)
                                           : WithoutPixels(width, height);
  if (crop != nullptr) *crop = found;
  return true;
}

bool AnalyseSquareCrop(const uint32_t* pixels, int32_t width, int32_t height,
                       const std::vector<CropRect>& boosts, CropAnalysis* analysis) {
  if (!BoostsInside(boosts, width, height)) return false;
  CropAnalysis result;
  ArraySampler sampler(pixels, width);
  result.crop = pixels != nullptr ? SearchSquareCrop(sampler, width, height, boosts, &result)
                                  : WithoutPixels(width, height);
  if (analysis != nullptr) *analysis = std::move(result);
  return true;
}

}  // namespace findrect
