// SPDX-License-Identifier: Apache-2.0
// SegmentImage: the library's fixed-parameter use of the segmenter.
#include "meanshift/segment_image.h"

#include <memory>

#include "meanshift/ms_image_processor.h"

namespace findrect {

namespace {

constexpr float kBasinThreshold = 0.5f;
constexpr int32_t kSigmaS = 7;
constexpr float kSigmaR = 6.5f;
constexpr int32_t kMinRegionPixels = 20;
constexpr int32_t kSpeedUp = 2;

}  // namespace

int32_t SegmentImage(const uint8_t* pixels, int32_t width, int32_t height, int32_t* labels) {
  if (pixels == nullptr || labels == nullptr) return 0;
  auto segmenter = std::make_unique<msImageProcessor>();
  // The BgrImage goes in as it is: blue takes red's place in the conversion.
  segmenter->LoadImage(pixels, ImageColour, height, width);
  segmenter->SetBasinThreshold(kBasinThreshold);
  segmenter->Segment(kSigmaS, kMinRegionPixels, kSpeedUp, kSigmaR);
  return segmenter->CopyLabels(labels);
}

}  // namespace findrect
