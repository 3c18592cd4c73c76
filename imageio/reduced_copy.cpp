// SPDX-License-Identifier: Apache-2.0
#include "findrect/imageio/reduced_copy.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <string>

#include "findrect/convert_picture.h"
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
// (Blocks of a fixed 32 are what the compiler's cheapest vectoriser takes.)
template <typename Sum>
void AddRow(const uint8_t* __restrict bytes, size_t count, Sum* __restrict sums) {
  constexpr size_t kChunk = 32;
  size_t i = 0;
  for (; i + kChunk <= count; i += kChunk) {
    for (size_t j = 0; j < kChunk; ++j) sums[i + j] = static_cast<Sum>(sums[i + j] + bytes[i + j]);
  }
  for (; i < count; ++i) sums[i] = static_cast<Sum>(sums[i] + bytes[i]);
}

// (total + count / 2) / count, rounded down, by a multiplication: a
// division for each byte of every block would cost more than the decode's
// colour conversion. With m = ceil(2^40 / count), (n m) >> 40 is n / count
// exactly while n count < 2^40, which a mean of bytes (n < 256.5 count)
// keeps for every count below 2^15; larger blocks divide.
class RoundedMean {
 public:
  explicit RoundedMean(uint64_t count)
      : count_(count), multiplier_(count < kMostCount ? ((uint64_t{1} << 40) + count - 1) / count : 0) {}
  uint8_t operator()(uint64_t total) const {
    const uint64_t n = total + count_ / 2;
    return static_cast<uint8_t>(multiplier_ != 0 ? (n * multiplier_) >> 40 : n / count_);
  }

 private:
  static constexpr uint64_t kMostCount = uint64_t{1} << 15;
  uint64_t count_;
  uint64_t multiplier_;
};

// Each block of the summed rows becomes its mean, written byte for byte in
// the place each byte has in a pixel, so alpha (always 0xFF) stays.
// Total is wide enough for a block's sum (32 bits below 257 x 257 blocks).
template <typename Sum, typename Total>
void WriteMeans(const Sum* sums, int32_t width, int32_t factor, int32_t rows, uint8_t* out) {
  const RoundedMean full(static_cast<uint64_t>(factor) * static_cast<uint64_t>(rows));
  for (int32_t x0 = 0, k = 0; x0 < width; x0 += factor, ++k) {
    const int32_t columns = std::min(factor, width - x0);
    Total total[4] = {0, 0, 0, 0};
    const Sum* column = sums + static_cast<size_t>(x0) * 4;
    for (int32_t x = 0; x < columns; ++x, column += 4) {
      for (int b = 0; b < 4; ++b) total[b] = static_cast<Total>(total[b] + column[b]);
    }
    const RoundedMean partial(static_cast<uint64_t>(columns) * static_cast<uint64_t>(rows));
    const RoundedMean& mean = columns == factor ? full : partial;
    for (int b = 0; b < 4; ++b) out[static_cast<size_t>(k) * 4 + static_cast<size_t>(b)] = mean(total[b]);
  }
}

}  // namespace

bool BoxReducer::Begin(int orientation, int32_t storedWidth, int32_t storedHeight, int32_t factor,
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
  factor_ = factor;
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
    if (factor_ == 1) {
      narrow_.clear();  // the rows are copied as they are
      wide_.clear();
    } else if (factor_ <= kMostNarrowRows) {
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
  uint8_t* out = reinterpret_cast<uint8_t*>(out_->argb.data() +
                                            static_cast<size_t>(blockRow) * static_cast<size_t>(blocksAcross_));
  if (!narrow_.empty()) {
    WriteMeans<uint16_t, uint32_t>(narrow_.data(), storedWidth_, factor_, rowsInBlock, out);
    std::fill(narrow_.begin(), narrow_.end(), uint16_t{0});
  } else {
    WriteMeans<uint32_t, uint64_t>(wide_.data(), storedWidth_, factor_, rowsInBlock, out);
    std::fill(wide_.begin(), wide_.end(), 0u);
  }
}

void BoxReducer::TakeRow(int32_t storedRow, const uint32_t* argb) {
  if (factor_ == 0) return;
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(argb);
  const size_t count = static_cast<size_t>(storedWidth_) * 4;
  const bool last = storedRow == storedHeight_ - 1;
  if (factor_ == 1) {
    std::memcpy(out_->argb.data() + static_cast<size_t>(storedRow) * static_cast<size_t>(storedWidth_), argb, count);
  } else if (!narrow_.empty()) {
    AddRow(bytes, count, narrow_.data());
  } else {
    AddRow(bytes, count, wide_.data());
  }
  ++rowsTaken_;
  if (factor_ == 1) {
    rowsTaken_ = 0;
  } else if (rowsTaken_ == factor_ || last) {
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

Status ReduceUpright(const PictureView& upright, int orientation, int32_t factor, ReducedImage* out) {
  *out = ReducedImage{};
  Status status = CheckPicture(upright);
  if (!status.ok()) return status;
  if (factor < 1) return Status(StatusCode::kInvalidArgument, "factor " + std::to_string(factor) + ": must be 1 or more");
  orientation = orientation >= 1 && orientation <= 8 ? orientation : 1;
  const int32_t w = upright.width, h = upright.height;
  ReducedImage r;
  r.fullWidth = w;
  r.fullHeight = h;
  r.factor = factor;
  r.width = (w - 1) / factor + 1;
  r.height = (h - 1) / factor + 1;
  r.originX = ReversesX(orientation) ? w - r.width * factor : 0;
  r.originY = ReversesY(orientation) ? h - r.height * factor : 0;
  const int64_t stride = upright.strideBytes != 0 ? upright.strideBytes : int64_t{w} * BytesPerPixel(upright.format);
  try {
    r.argb.resize(static_cast<size_t>(r.width) * static_cast<size_t>(r.height));
    PixelVector row(static_cast<size_t>(w));
    std::vector<uint64_t> sums(static_cast<size_t>(r.width) * 4);
    for (int32_t by = 0; by < r.height; ++by) {
      const int32_t y0 = std::max(0, r.originY + by * factor), y1 = std::min(h, r.originY + (by + 1) * factor);
      std::fill(sums.begin(), sums.end(), uint64_t{0});
      for (int32_t y = y0; y < y1; ++y) {
        PictureView line = upright;
        line.pixels = static_cast<const uint8_t*>(upright.pixels) + y * stride;
        line.height = 1;
        line.strideBytes = stride;
        status = ConvertPicture(line, PixelFormat::kArgb32, 0, row.data());
        if (!status.ok()) return status;
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(row.data());
        for (int32_t x = 0; x < w; ++x) {
          const size_t k = static_cast<size_t>((x - r.originX) / factor) * 4;
          for (int b = 0; b < 4; ++b)
            sums[k + static_cast<size_t>(b)] += bytes[static_cast<size_t>(x) * 4 + static_cast<size_t>(b)];
        }
      }
      uint8_t* dest =
          reinterpret_cast<uint8_t*>(r.argb.data() + static_cast<size_t>(by) * static_cast<size_t>(r.width));
      for (int32_t bx = 0; bx < r.width; ++bx) {
        const int32_t x0 = std::max(0, r.originX + bx * factor), x1 = std::min(w, r.originX + (bx + 1) * factor);
        const RoundedMean mean(static_cast<uint64_t>(x1 - x0) * static_cast<uint64_t>(y1 - y0));
        for (int b = 0; b < 4; ++b) {
          dest[static_cast<size_t>(bx) * 4 + static_cast<size_t>(b)] =
              mean(sums[static_cast<size_t>(bx) * 4 + static_cast<size_t>(b)]);
        }
      }
    }
  } catch (const std::bad_alloc&) {
    return Status(StatusCode::kOutOfMemory, "not enough memory for the reduced copy");
  }
  *out = std::move(r);
  return Status::Ok();
}

}  // namespace imageio
}  // namespace findrect
