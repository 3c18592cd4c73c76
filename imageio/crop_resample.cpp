// SPDX-License-Identifier: Apache-2.0
#include "findrect/imageio/crop_resample.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <numeric>

#include "findrect/analysis.h"

namespace findrect {
namespace imageio {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kLobes = 3.0;

double Sinc(double x) {
  if (x == 0.0) return 1.0;
  const double px = kPi * x;
  return std::sin(px) / px;
}

double Lanczos(double x) { return std::fabs(x) < kLobes ? Sinc(x) * Sinc(x / kLobes) : 0.0; }

// The taps of one output pixel: weights of blocks first .. first + size - 1.
struct Taps {
  int32_t first = 0;
  int32_t count = 0;
  size_t offset = 0;  // into AxisFilter::weights
};

struct AxisFilter {
  std::vector<Taps> taps;
  std::vector<float> weights;
  int32_t lowest = 0;   // the first and last block any output reads
  int32_t highest = 0;
};

// The filter along one axis: the crop [start, start + length) of a picture
// `full` pixels long, reduced into `blocks` blocks of `factor` pixels from
// `origin`, resampled to `out` pixels.
AxisFilter BuildAxis(int32_t full, int32_t blocks, int32_t factor, int32_t origin, int32_t start, int32_t length,
                     int32_t out) {
  AxisFilter axis;
  axis.taps.resize(static_cast<size_t>(out));
  const double scale = static_cast<double>(length) / out;
  const double stretch = std::max(scale, 1.0);
  const double radius = kLobes * stretch;
  const double cropEnd = static_cast<double>(start) + length;
  // A box filter of f pixels attenuates frequency v (cycles a block) by about
  // 1 - (pi v)^2 (1 - 1/f^2) / 6; [-a, 1 + 2a, -a] with a = (1 - 1/f^2) / 24
  // restores it to second order.
  const double a = (1.0 - 1.0 / (static_cast<double>(factor) * factor)) / 24.0;
  std::vector<double> raw;
  axis.lowest = blocks;
  axis.highest = -1;
  for (int32_t i = 0; i < out; ++i) {
    const double centre = start + (i + 0.5) * scale;
    // Blocks whose centres lie within the kernel and inside the crop.
    const int32_t lo = std::max<int32_t>(0, static_cast<int32_t>(std::floor((centre - radius - origin) / factor)) - 1);
    const int32_t hi =
        std::min<int32_t>(blocks - 1, static_cast<int32_t>(std::floor((centre + radius - origin) / factor)) + 1);
    raw.assign(static_cast<size_t>(std::max(0, hi - lo + 1)) + 2, 0.0);  // one spare block each side
    double sum = 0.0;
    for (int32_t k = lo; k <= hi; ++k) {
      const double begin = std::max<double>(origin + static_cast<double>(k) * factor, 0.0);
      const double end = std::min<double>(origin + static_cast<double>(k + 1) * factor, full);
      const double middle = 0.5 * (begin + end);
      if (middle < start || middle >= cropEnd) continue;
      const double w = Lanczos((middle - centre) / stretch) * (end - begin);
      raw[static_cast<size_t>(k - lo + 1)] = w;
      sum += w;
    }
    if (sum == 0.0) {
      // Never for a crop inside the picture: the block holding the output
      // pixel's centre is always within the kernel.
      sum = 1.0;
    }
    for (double& w : raw) w /= sum;
    // The blocks' blur undone: the transpose of the sharpening, neighbours
    // clamped to the picture as the blocks' own edges are.
    int32_t first = lo - 1;
    int32_t last = hi + 1;
    if (factor > 1) {
      std::vector<double> sharp(raw.size(), 0.0);
      for (size_t j = 1; j + 1 < raw.size(); ++j) {
        const double w = raw[j];
        if (w == 0.0) continue;
        const int32_t k = lo + static_cast<int32_t>(j) - 1;
        sharp[j] += (1.0 + 2.0 * a) * w;
        sharp[static_cast<size_t>(std::max(k - 1, 0) - lo + 1)] -= a * w;
        sharp[static_cast<size_t>(std::min(k + 1, blocks - 1) - lo + 1)] -= a * w;
      }
      raw.swap(sharp);
    }
    // Trim zero weights at both ends.
    size_t b = 0, e = raw.size();
    while (b < e && raw[b] == 0.0) ++b;
    while (e > b && raw[e - 1] == 0.0) --e;
    first = lo - 1 + static_cast<int32_t>(b);
    last = lo - 1 + static_cast<int32_t>(e) - 1;
    Taps& t = axis.taps[static_cast<size_t>(i)];
    t.first = first;
    t.count = std::max(0, last - first + 1);
    t.offset = axis.weights.size();
    for (size_t j = b; j < e; ++j) axis.weights.push_back(static_cast<float>(raw[j]));
    if (t.count > 0) {
      axis.lowest = std::min(axis.lowest, first);
      axis.highest = std::max(axis.highest, last);
    }
  }
  return axis;
}

// Where red, green and blue sit among the four bytes of an ARGB value in
// memory.
void ChannelBytes(int* red, int* green, int* blue) {
  const uint32_t probe = 0x00010203u;  // red 1, green 2, blue 3
  uint8_t bytes[4];
  std::memcpy(bytes, &probe, 4);
  for (int b = 0; b < 4; ++b) {
    if (bytes[b] == 1) *red = b;
    if (bytes[b] == 2) *green = b;
    if (bytes[b] == 3) *blue = b;
  }
}

// sums[i] += w x bytes[i], in blocks of a fixed 32 that the compiler's
// cheapest vectoriser takes.
void AddWeightedRow(const uint8_t* __restrict bytes, size_t count, float w, float* __restrict sums) {
  constexpr size_t kChunk = 32;
  size_t i = 0;
  for (; i + kChunk <= count; i += kChunk) {
    for (size_t j = 0; j < kChunk; ++j) sums[i + j] += w * static_cast<float>(bytes[i + j]);
  }
  for (; i < count; ++i) sums[i] += w * static_cast<float>(bytes[i]);
}

uint8_t ToByte(float v) {
  if (!(v > 0.0f)) return 0;
  if (v >= 255.0f) return 255;
  return static_cast<uint8_t>(v + 0.5f);
}

}  // namespace

int32_t ReductionFactorFor(int32_t cropWidth, int32_t cropHeight, int32_t outWidth, int32_t outHeight) {
  if (cropWidth < 1 || cropHeight < 1 || outWidth < 1 || outHeight < 1) return 1;
  const int64_t across = cropWidth / (int64_t{kReductionMargin} * outWidth);
  const int64_t down = cropHeight / (int64_t{kReductionMargin} * outHeight);
  return static_cast<int32_t>(std::max<int64_t>(1, std::min(across, down)));
}

int32_t ThumbnailReductionFor(int32_t width, int32_t height, int32_t outWidth, int32_t outHeight) {
  if (outWidth < 1 || outHeight < 1) return 1;
  const int32_t d = std::gcd(outWidth, outHeight);
  int32_t cropWidth = 0, cropHeight = 0;
  if (!CropSizeFor(width, height, AspectRatio{outWidth / d, outHeight / d}, &cropWidth, &cropHeight).ok()) return 1;
  return ReductionFactorFor(cropWidth, cropHeight, outWidth, outHeight);
}

namespace {

// The blocks, wherever they are kept.
struct Grid {
  const uint32_t* argb;
  size_t pixels;
  int32_t width, height, factor, originX, originY, fullWidth, fullHeight;
};

Status Resample(const Grid& picture, const CropRect& crop, int32_t outWidth, int32_t outHeight,
                std::vector<uint8_t>* rgb) {
  auto fail = [&](const char* why, StatusCode code = StatusCode::kInvalidArgument) {
    rgb->clear();
    return Status(code, why);
  };
  if (picture.factor < 1 || picture.width < 1 || picture.height < 1 ||
      picture.pixels != static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height)) {
    return fail("no reduced picture to resample");
  }
  if (crop.width < 1 || crop.height < 1 || crop.x < 0 || crop.y < 0 || crop.x > picture.fullWidth - crop.width ||
      crop.y > picture.fullHeight - crop.height) {
    return fail("the crop is empty or leaves the picture");
  }
  if (outWidth < 1 || outHeight < 1) return fail("cannot resample to an empty picture");
  try {
    const AxisFilter across = BuildAxis(picture.fullWidth, picture.width, picture.factor, picture.originX, crop.x,
                                        crop.width, outWidth);
    const AxisFilter down = BuildAxis(picture.fullHeight, picture.height, picture.factor, picture.originY, crop.y,
                                      crop.height, outHeight);
    if (across.highest < across.lowest || down.highest < down.lowest) return fail("the crop has no pixels to resample");
    const int32_t columns = across.highest - across.lowest + 1;
    const size_t rowFloats = static_cast<size_t>(columns) * 4;
    std::vector<float> column(rowFloats);
    rgb->resize(static_cast<size_t>(outWidth) * static_cast<size_t>(outHeight) * 3);
    int red = 2, green = 1, blue = 0;
    ChannelBytes(&red, &green, &blue);
    const uint8_t* base = reinterpret_cast<const uint8_t*>(picture.argb);
    const size_t rowBytes = static_cast<size_t>(picture.width) * 4;
    const size_t firstByte = static_cast<size_t>(across.lowest) * 4;
    uint8_t* out = rgb->data();
    for (int32_t y = 0; y < outHeight; ++y) {
      // Down first, over whole rows of bytes (all four of each pixel, which
      // vectorises), then across from the row of sums.
      const Taps& v = down.taps[static_cast<size_t>(y)];
      std::fill(column.begin(), column.end(), 0.0f);
      for (int32_t t = 0; t < v.count; ++t) {
        const float w = down.weights[v.offset + static_cast<size_t>(t)];
        const uint8_t* row = base + static_cast<size_t>(v.first + t) * rowBytes + firstByte;
        AddWeightedRow(row, rowFloats, w, column.data());
      }
      for (int32_t x = 0; x < outWidth; ++x) {
        const Taps& h = across.taps[static_cast<size_t>(x)];
        float acc[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        const float* from = column.data() + static_cast<size_t>(h.first - across.lowest) * 4;
        const float* weights = across.weights.data() + h.offset;
        for (int32_t t = 0; t < h.count; ++t) {
          const float w = weights[t];
          for (int c = 0; c < 4; ++c) acc[c] += w * from[static_cast<size_t>(t) * 4 + static_cast<size_t>(c)];
        }
        out[0] = ToByte(acc[red]);
        out[1] = ToByte(acc[green]);
        out[2] = ToByte(acc[blue]);
        out += 3;
      }
    }
  } catch (const std::bad_alloc&) {
    return fail("not enough memory for the resampled picture", StatusCode::kOutOfMemory);
  }
  return Status::Ok();
}

}  // namespace

Status ResampleCrop(const ReducedImage& picture, const CropRect& crop, int32_t outWidth, int32_t outHeight,
                    std::vector<uint8_t>* rgb) {
  const Grid grid{picture.argb.data(), picture.argb.size(), picture.width,   picture.height,    picture.factor,
                  picture.originX,     picture.originY,     picture.fullWidth, picture.fullHeight};
  return Resample(grid, crop, outWidth, outHeight, rgb);
}

Status ResampleCrop(const DecodedImage& picture, const CropRect& crop, int32_t outWidth, int32_t outHeight,
                    std::vector<uint8_t>* rgb) {
  const Grid grid{picture.argb.data(), picture.argb.size(), picture.width, picture.height, 1, 0, 0,
                  picture.width, picture.height};
  return Resample(grid, crop, outWidth, outHeight, rgb);
}

}  // namespace imageio
}  // namespace findrect
