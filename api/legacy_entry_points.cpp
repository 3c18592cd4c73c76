// SPDX-License-Identifier: Apache-2.0
// The first interface (findrect.h), kept as wrappers over the Analysis: the
// same crop bit for bit, the old refusals, and no Status to report them.
#include <new>
#include <utility>
#include <vector>

#include "findrect/findrect.h"

namespace findrect {
namespace {

constexpr AspectRatio kSquare{1, 1};

// The old boost rule: inside the picture, both sides at least 1 (Hints
// would clip what this refuses).
bool BoostsInside(const std::vector<CropRect>& boosts, int32_t width, int32_t height) {
  for (const CropRect& b : boosts) {
    if (b.width < 1 || b.height < 1 || b.x < 0 || b.y < 0) return false;
    if (static_cast<int64_t>(b.x) + b.width > width) return false;
    if (static_cast<int64_t>(b.y) + b.height > height) return false;
  }
  return true;
}

Hints BoostHints(const std::vector<CropRect>& boosts) {
  Hints hints;
  for (const CropRect& b : boosts) hints.boosts.push_back(Boost{b, 1.0});
  return hints;
}

// Without pixels only a square picture has an answer.
CropRect WithoutPixels(int32_t width, int32_t height) {
  return width == height && width >= 1 ? CropRect{0, 0, width, width} : CropRect{0, 0, 0, 0};
}

bool Readable(const uint32_t* pixels, int32_t width, int32_t height) {
  return pixels != nullptr && width >= 1 && height >= 1;
}

// The callers of the old entries saw std::bad_alloc; they still do.
void ThrowOnFailure(const Status& status) {
  if (!status.ok()) throw std::bad_alloc();
}

CropRect SquareCrop(const uint32_t* pixels, int32_t width, int32_t height, const std::vector<CropRect>& boosts) {
  if (!Readable(pixels, width, height)) return WithoutPixels(width, height);
  std::vector<Crop> crops;
  // The boosts were checked and the picture is readable: the only refusal
  // left is a short side below the step (no square), which this interface
  // has always answered with the empty rectangle. Anything else is memory.
  const Status status = LocateCrops(ArgbPicture(pixels, width, height), {kSquare}, BoostHints(boosts), &crops);
  if (status.code() == StatusCode::kInvalidArgument) return CropRect{0, 0, 0, 0};
  ThrowOnFailure(status);
  return crops[0].rect;
}

}  // namespace

void LocateSquareCrop(const uint32_t* pixels, int32_t width, int32_t height, int32_t* x, int32_t* y,
                      int32_t* cropWidth, int32_t* cropHeight) {
  const CropRect crop = SquareCrop(pixels, width, height, {});
  // No error channel here: a null out-parameter is skipped, never written through.
  if (x != nullptr) *x = crop.x;
  if (y != nullptr) *y = crop.y;
  if (cropWidth != nullptr) *cropWidth = crop.width;
  if (cropHeight != nullptr) *cropHeight = crop.height;
}

bool LocateSquareCrop(const uint32_t* pixels, int32_t width, int32_t height,
                      const std::vector<CropRect>& boosts, CropRect* crop) {
  if (crop == nullptr || !BoostsInside(boosts, width, height)) return false;
  *crop = SquareCrop(pixels, width, height, boosts);
  return true;
}

bool AnalyseSquareCrop(const uint32_t* pixels, int32_t width, int32_t height,
                       const std::vector<CropRect>& boosts, CropAnalysis* analysis) {
  if (analysis == nullptr || !BoostsInside(boosts, width, height)) return false;
  CropAnalysis result;
  if (!Readable(pixels, width, height)) {
    result.crop = WithoutPixels(width, height);
    *analysis = std::move(result);
    return true;
  }
  Analysis run;
  ThrowOnFailure(Analysis::Run(ArgbPicture(pixels, width, height), BoostHints(boosts), &run));
  Crop square;
  const Status status = run.FindCrop(kSquare, &square);
  // No square (short side below the step): the old empty rectangle.
  if (status.code() != StatusCode::kInvalidArgument) ThrowOnFailure(status);
  result.crop = status.ok() ? square.rect : CropRect{0, 0, 0, 0};
  result.shift = run.Geometry().shift;
  result.workingWidth = run.Geometry().workingWidth;
  result.workingHeight = run.Geometry().workingHeight;
  result.regionCount = run.RegionCount();
  result.planes = run.Planes();
  result.fusedMap = run.FusedMap();
  result.segmentLabels = run.SegmentLabels();
  *analysis = std::move(result);
  return true;
}

void DrawSalientRect(uint32_t* pixels, int32_t width, int32_t height, int32_t x, int32_t y, int32_t w,
                     int32_t h) {
  // DrawCropBorder refuses only null pixels and empty pictures, where the
  // old entry drew nothing too.
  (void)DrawCropBorder(pixels, width, height, CropRect{x, y, w, h}, BorderColour);
}

}  // namespace findrect
