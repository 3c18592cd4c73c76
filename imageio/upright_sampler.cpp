// SPDX-License-Identifier: Apache-2.0
#include "findrect/imageio/upright_sampler.h"

#include <cstddef>
#include <new>

namespace findrect {
namespace imageio {
namespace {

// An ARGB value as red, green, blue bytes.
void PutSample(uint8_t* rgb, uint32_t v) {
  rgb[0] = static_cast<uint8_t>((v >> 16) & 0xFF);
  rgb[1] = static_cast<uint8_t>((v >> 8) & 0xFF);
  rgb[2] = static_cast<uint8_t>(v & 0xFF);
}

bool Transposes(int orientation) { return orientation >= 5 && orientation <= 8; }

}  // namespace

bool UprightSampler::Begin(int orientation, int32_t storedWidth, int32_t storedHeight,
                           const StepChooser& chooseStep, SampledImage* out) {
  out_ = out;
  orientation_ = orientation >= 1 && orientation <= 8 ? orientation : 1;
  storedWidth_ = storedWidth;
  storedHeight_ = storedHeight;
  *out = SampledImage{};
  out->width = Transposes(orientation_) ? storedHeight : storedWidth;
  out->height = Transposes(orientation_) ? storedWidth : storedHeight;
  if (reduced_ != nullptr) {
    const std::vector<int32_t> factors =
        chooseFactor_ ? chooseFactor_(out->width, out->height) : std::vector<int32_t>{};
    try {
      reduced_->assign(factors.size(), ReducedImage{});
      reducers_.assign(factors.size(), BoxReducer{});
    } catch (const std::bad_alloc&) {
      return false;
    }
    for (size_t i = 0; i < factors.size(); ++i) {
      if (!reducers_[i].Begin(orientation_, storedWidth, storedHeight, factors[i], &(*reduced_)[i])) return false;
    }
  }
  out->step = chooseStep(out->width, out->height);
  if (out->step < 1) {
    out->step = 0;
    return true;
  }
  out->sampledWidth = out->width / out->step;
  out->sampledHeight = out->height / out->step;
  try {
    out->rgb.resize(static_cast<size_t>(out->sampledWidth) * static_cast<size_t>(out->sampledHeight) * 3);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

void UprightSampler::TakeRow(int32_t storedRow, const uint32_t* argb) {
  for (BoxReducer& r : reducers_) r.TakeRow(storedRow, argb);
  SampledImage& s = *out_;
  if (s.step == 0 || s.rgb.empty()) return;
  const int32_t step = s.step;
  const int32_t lastRow = storedHeight_ - 1 - storedRow;
  const int32_t lastColumn = storedWidth_ - 1;
  // The upright pixel (ox, oy) is stored at (sx, sy) as OrientUpright reads it.
  if (!Transposes(orientation_)) {
    // Orientations 1 to 4: a stored row is the upright row oy, mirrored for 2 and 3.
    const int32_t oy = (orientation_ == 3 || orientation_ == 4) ? lastRow : storedRow;
    if (oy % step != 0 || oy / step >= s.sampledHeight) return;
    const bool mirrored = orientation_ == 2 || orientation_ == 3;
    uint8_t* dest = s.rgb.data() + static_cast<size_t>(oy / step) * static_cast<size_t>(s.sampledWidth) * 3;
    for (int32_t c = 0; c < s.sampledWidth; ++c) {
      const int32_t ox = c * step;
      PutSample(dest + 3 * c, argb[mirrored ? lastColumn - ox : ox]);
    }
    return;
  }
  // Orientations 5 to 8: a stored row is the upright column ox, read from
  // its far end for 7 and 8.
  const int32_t ox = (orientation_ == 6 || orientation_ == 7) ? lastRow : storedRow;
  if (ox % step != 0 || ox / step >= s.sampledWidth) return;
  const bool reversed = orientation_ == 7 || orientation_ == 8;
  uint8_t* dest = s.rgb.data() + static_cast<size_t>(ox / step) * 3;
  const size_t rowBytes = static_cast<size_t>(s.sampledWidth) * 3;
  for (int32_t r = 0; r < s.sampledHeight; ++r) {
    const int32_t oy = r * step;
    PutSample(dest + static_cast<size_t>(r) * rowBytes, argb[reversed ? lastColumn - oy : oy]);
  }
}

}  // namespace imageio
}  // namespace findrect
