// SPDX-License-Identifier: Apache-2.0
#include "findrect/imageio/reduced_copy.h"

#include <algorithm>
#include <new>

#include "findrect/imageio/exif_orientation.h"

namespace findrect {
namespace imageio {
namespace {

// 257 rows of 255 still fit 16 bits.
constexpr int32_t kMostNarrowRows = 65535 / 255;

bool ReversesX(int orientation) { return orientation == 2 || orientation == 3 || orientation == 6 || orientation == 7; }
bool ReversesY(int orientation) { return orientation == 3 || orientation == 4 || orientation == 7 || orientation == 8; }

// Adds a row's bytes to the column sums: one add a byte, which the compiler
// does 16 or 32 bytes at a time.
template <typename Sum>
void AddRow(const uint8_t* bytes, size_t count, Sum* sums) {
  for (size_t i = 0; i < count; ++i) sums[i] = static_cast<Sum>(sums[i] + bytes[i]);
}

// Each block of the summed rows becomes its mean, written byte for byte in
// the place each byte has in a pixel, so alpha (always 0xFF) stays.
template <typename Sum>
void WriteMeans(const Sum* sums, int32_t width, int32_t factor, int32_t rows, uint8_t* out) {
  for (int32_t x0 = 0, k = 0; x0 < width; x0 += factor, ++k) {
    const int32_t columns = std::min(factor, width - x0);
    const uint64_t count = static_cast<uint64_t>(columns) * static_cast<uint64_t>(rows);
    for (int b = 0; b < 4; ++b) {
      uint64_t total = 0;
      for (int32_t x = x0; x < x0 + columns; ++x) total += sums[static_cast<size_t>(x) * 4 + b];
      out[static_cast<size_t>(k) * 4 + b] = static_cast<uint8_t>((total + count / 2) / count);
    }
  }
}

}  // namespace

bool BoxReducer::Begin(int orientation, int32_t storedWidth, int32_t storedHeight, const FactorChooser& chooseFactor,
                       ReducedImage* out) {
  out_ = out;
  orientation_ = orientation >= 1 && orientation <= 8 ? orientation : 1;
  storedWidth_ = storedWidth;
  storedHeight_ = storedHeight;
  rowsTaken_ = 0;
  *out = ReducedImage{};
  const bool turned = TurnsSides(orientation_);
  out->fullWidth = turned ? storedHeight : storedWidth;
  out->fullHeight = turned ? storedWidth : storedHeight;
  factor_ = chooseFactor ? chooseFactor(out->fullWidth, out->fullHeight) : 0;
  if (factor_ < 1 || storedWidth < 1 || storedHeight < 1) {
    factor_ = 0;
    return true;
  }
  out->factor = factor_;
  blocksAcross_ = (storedWidth - 1) / factor_ + 1;
  const int32_t blocksDown = (storedHeight - 1) / factor_ + 1;
  out->width = turned ? blocksDown : blocksAcross_;
  out->height = turned ? blocksAcross_ : blocksDown;
  out->originX = ReversesX(orientation_) ? out->fullWidth - out->width * factor_ : 0;
  out->originY = ReversesY(orientation_) ? out->fullHeight - out->height * factor_ : 0;
  try {
    out->argb.resize(static_cast<size_t>(blocksAcross_) * static_cast<size_t>(blocksDown));
    const size_t sums = static_cast<size_t>(storedWidth) * 4;
    if (factor_ <= kMostNarrowRows) {
      narrow_.assign(sums, 0);
      wide_.clear();
    } else {
      wide_.assign(sums, 0);
      narrow_.clear();
    }
  } catch (const std::bad_alloc&) {
    *out = ReducedImage{};
    factor_ = 0;
    return false;
  }
  return true;
}

void BoxReducer::FinishBlockRow(int32_t blockRow, int32_t rowsInBlock) {
  uint8_t* out = reinterpret_cast<uint8_t*>(out_->argb.data() + static_cast<size_t>(blockRow) * blocksAcross_);
  if (!narrow_.empty()) {
    WriteMeans(narrow_.data(), storedWidth_, factor_, rowsInBlock, out);
    std::fill(narrow_.begin(), narrow_.end(), uint16_t{0});
  } else {
    WriteMeans(wide_.data(), storedWidth_, factor_, rowsInBlock, out);
    std::fill(wide_.begin(), wide_.end(), 0u);
  }
}

void BoxReducer::TakeRow(int32_t storedRow, const uint32_t* argb) {
  if (factor_ == 0) return;
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(argb);
  const size_t count = static_cast<size_t>(storedWidth_) * 4;
  if (!narrow_.empty()) {
    AddRow(bytes, count, narrow_.data());
  } else {
    AddRow(bytes, count, wide_.data());
  }
  ++rowsTaken_;
  const bool last = storedRow == storedHeight_ - 1;
  if (rowsTaken_ == factor_ || last) {
    FinishBlockRow(storedRow / factor_, rowsTaken_);
    rowsTaken_ = 0;
  }
  if (!last) return;
  int32_t w = blocksAcross_;
  int32_t h = static_cast<int32_t>(out_->argb.size() / static_cast<size_t>(blocksAcross_));
  try {
    OrientUpright(orientation_, &w, &h, &out_->argb);
  } catch (const std::bad_alloc&) {
    *out_ = ReducedImage{};
  }
  factor_ = 0;
}

}  // namespace imageio
}  // namespace findrect
