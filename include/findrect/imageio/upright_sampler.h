// SPDX-License-Identifier: Apache-2.0
// The samples a crop search reads (see findrect::WorkingGeometryFor) taken
// from a picture's stored rows as they are decoded, turned upright by the
// EXIF orientation on the way, so that the whole picture never has to be held.
#ifndef FINDRECT_IMAGEIO_UPRIGHT_SAMPLER_H
#define FINDRECT_IMAGEIO_UPRIGHT_SAMPLER_H

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "findrect/imageio/reduced_copy.h"

namespace findrect {
namespace imageio {

// Pixel (r x step, c x step) of the upright picture for r < sampledHeight,
// c < sampledWidth, as red, green, blue bytes (PixelFormat::kRgb8) at
// 3 (r x sampledWidth + c): with the step of WorkingGeometryFor, every pixel
// the analysis reads.
struct SampledImage {
  int32_t width = 0;   // of the upright picture
  int32_t height = 0;
  int32_t step = 0;    // 0: nothing was sampled
  int32_t sampledWidth = 0;   // width / step
  int32_t sampledHeight = 0;  // height / step
  std::vector<uint8_t> rgb;
};

// The step for an upright width x height picture: at least 1, or 0 to sample
// nothing.
using StepChooser = std::function<int32_t(int32_t width, int32_t height)>;

class UprightSampler {
 public:
  // Sets *out up for a picture stored storedWidth x storedHeight with the
  // given EXIF orientation (as OrientUpright applies it). False when the
  // samples cannot be allocated.
  bool Begin(int orientation, int32_t storedWidth, int32_t storedHeight, const StepChooser& chooseStep,
             SampledImage* out);
  // Takes the samples that stored row storedRow (storedWidth ARGB pixels)
  // holds; every stored row must be given once, in order.
  void TakeRow(int32_t storedRow, const uint32_t* argb);
  // Called before Begin: the same rows also make a reduced copy of the
  // picture (see BoxReducer) for each factor chooseFactor gives for the
  // upright size, into *out in that order. Begin then fails when the
  // copies' memory cannot be had.
  void AlsoReduce(FactorChooser chooseFactor, std::vector<ReducedImage>* out) {
    chooseFactor_ = std::move(chooseFactor);
    reduced_ = out;
  }

 private:
  FactorChooser chooseFactor_;
  std::vector<ReducedImage>* reduced_ = nullptr;
  std::vector<BoxReducer> reducers_;
  SampledImage* out_ = nullptr;
  int orientation_ = 1;
  int32_t storedWidth_ = 0;
  int32_t storedHeight_ = 0;
};

}  // namespace imageio
}  // namespace findrect

#endif  // FINDRECT_IMAGEIO_UPRIGHT_SAMPLER_H
