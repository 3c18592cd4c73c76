// SPDX-License-Identifier: Apache-2.0
// Deterministic pictures for the golden values and the benchmarks: synthetic
// patterns built from a portable fixed-seed generator, nearest-neighbour
// resizing and quarter turns. The same call gives the same pixels on every
// platform, so the values pinned against them only move when the pipeline does.
#ifndef FINDRECT_TESTS_GOLDEN_PICTURES_H
#define FINDRECT_TESTS_GOLDEN_PICTURES_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace findrect {
namespace pictures {

// An ARGB picture, row-major, width pixels per row.
struct Picture {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint32_t> pixels;
};

// SplitMix64: fully specified by its arithmetic, unlike the standard
// distributions, whose output differs between library implementations.
class SplitMix64 {
 public:
  explicit SplitMix64(uint64_t seed) : state_(seed) {}
  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }

 private:
  uint64_t state_;
};

inline uint32_t Argb(uint32_t r, uint32_t g, uint32_t b) {
  return 0xFF000000u | (r & 0xFFu) << 16 | (g & 0xFFu) << 8 | (b & 0xFFu);
}

inline Picture Blank(int32_t width, int32_t height) {
  Picture p;
  p.width = width;
  p.height = height;
  p.pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
  return p;
}

inline Picture Uniform(int32_t width, int32_t height, uint32_t argb) {
  Picture p = Blank(width, height);
  for (uint32_t& v : p.pixels) v = argb;
  return p;
}

// A grey field with one saturated rectangle away from the centre, so the
// window search has a clear winner that is not the middle position.
inline Picture TwoColours(int32_t width, int32_t height) {
  Picture p = Uniform(width, height, Argb(128, 128, 128));
  const int32_t x0 = width / 8, x1 = width / 8 + width / 4;
  const int32_t y0 = height / 4, y1 = height / 4 + height / 3;
  for (int32_t y = y0; y < y1; ++y)
    for (int32_t x = x0; x < x1; ++x) p.pixels[static_cast<size_t>(y) * width + x] = Argb(220, 30, 40);
  return p;
}

// Red rises left to right, green top to bottom, blue falls along the diagonal.
inline Picture Gradient(int32_t width, int32_t height) {
  Picture p = Blank(width, height);
  const int64_t wd = width > 1 ? width - 1 : 1, hd = height > 1 ? height - 1 : 1;
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      const uint32_t r = static_cast<uint32_t>(x * 255 / wd);
      const uint32_t g = static_cast<uint32_t>(y * 255 / hd);
      const uint32_t b = static_cast<uint32_t>(255 - (x * 255 / wd + y * 255 / hd) / 2);
      p.pixels[static_cast<size_t>(y) * width + x] = Argb(r, g, b);
    }
  return p;
}

// Every pixel an independent random colour.
inline Picture Noise(int32_t width, int32_t height, uint64_t seed) {
  Picture p = Blank(width, height);
  SplitMix64 rng(seed);
  for (uint32_t& v : p.pixels) v = 0xFF000000u | static_cast<uint32_t>(rng.Next() >> 40);
  return p;
}

// Blocks of blockW x blockH pixels, each one random colour. At 500 x 480 with
// 4 x 5 blocks this gives the segmenter about 12,000 regions of 20 pixels,
// just at the pruning size: the heaviest input the library can see.
inline Picture RandomBlocks(int32_t width, int32_t height, int32_t blockW, int32_t blockH, uint64_t seed) {
  Picture p = Blank(width, height);
  const int32_t cols = (width + blockW - 1) / blockW, rows = (height + blockH - 1) / blockH;
  std::vector<uint32_t> colours(static_cast<size_t>(cols) * rows);
  SplitMix64 rng(seed);
  for (uint32_t& c : colours) c = 0xFF000000u | static_cast<uint32_t>(rng.Next() >> 40);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x)
      p.pixels[static_cast<size_t>(y) * width + x] = colours[static_cast<size_t>(y / blockH) * cols + x / blockW];
  return p;
}

inline Picture WorstCase() { return RandomBlocks(500, 480, 4, 5, 0x5EED0001u); }

// Nearest neighbour: destination pixel (x, y) takes source (x * sw / dw, y * sh / dh).
inline Picture Resize(const Picture& src, int32_t width, int32_t height) {
  Picture p = Blank(width, height);
  std::vector<int32_t> sx(static_cast<size_t>(width));
  for (int32_t x = 0; x < width; ++x)
    sx[static_cast<size_t>(x)] = static_cast<int32_t>(static_cast<int64_t>(x) * src.width / width);
  for (int32_t y = 0; y < height; ++y) {
    const int32_t sy = static_cast<int32_t>(static_cast<int64_t>(y) * src.height / height);
    const uint32_t* in = src.pixels.data() + static_cast<size_t>(sy) * src.width;
    uint32_t* out = p.pixels.data() + static_cast<size_t>(y) * width;
    for (int32_t x = 0; x < width; ++x) out[x] = in[sx[static_cast<size_t>(x)]];
  }
  return p;
}

// A quarter turn clockwise: the top row becomes the right column.
inline Picture TurnClockwise(const Picture& src) {
  Picture p = Blank(src.height, src.width);
  for (int32_t y = 0; y < src.height; ++y)
    for (int32_t x = 0; x < src.width; ++x)
      p.pixels[static_cast<size_t>(x) * p.width + (src.height - 1 - y)] =
          src.pixels[static_cast<size_t>(y) * src.width + x];
  return p;
}

// A photo resized to width x height; a portrait target turns the photo first
// if it is landscape, so the content keeps its proportions roughly.
inline Picture FitPhoto(const Picture& photo, int32_t width, int32_t height) {
  const bool turn = (height > width) != (photo.height > photo.width) && photo.width != photo.height;
  return turn ? Resize(TurnClockwise(photo), width, height) : Resize(photo, width, height);
}

// Every step-th pixel of every step-th row as blue, green, red bytes: what the
// locator hands the saliency stage for a picture reduced by `step`.
inline std::vector<uint8_t> SampleBgr(const Picture& p, int32_t step, int32_t* outW, int32_t* outH) {
  const int32_t w = p.width / step, h = p.height / step;
  std::vector<uint8_t> bgr(static_cast<size_t>(w) * h * 3);
  for (int32_t r = 0; r < h; ++r)
    for (int32_t c = 0; c < w; ++c) {
      const uint32_t v = p.pixels[static_cast<size_t>(r) * step * p.width + static_cast<size_t>(c) * step];
      uint8_t* o = bgr.data() + (static_cast<size_t>(r) * w + c) * 3;
      o[0] = static_cast<uint8_t>(v);
      o[1] = static_cast<uint8_t>(v >> 8);
      o[2] = static_cast<uint8_t>(v >> 16);
    }
  *outW = w;
  *outH = h;
  return bgr;
}

// The reduction step of the locator: halve the long side until it is at most 500.
inline int32_t ReductionStep(int32_t width, int32_t height) {
  int32_t l = width > height ? width : height, k = 0;
  while (l > 500) {
    l >>= 1;
    ++k;
  }
  return 1 << k;
}

// FNV-1a, 64 bits, over bytes.
inline uint64_t Fnv1a64(const uint8_t* data, size_t size, uint64_t hash = 14695981039346656037ull) {
  for (size_t i = 0; i < size; ++i) {
    hash ^= data[i];
    hash *= 1099511628211ull;
  }
  return hash;
}

// FNV-1a over the little-endian bytes of each value, so the hash does not
// depend on the host's byte order.
inline uint64_t Fnv1a64(const int32_t* data, size_t count) {
  uint64_t hash = 14695981039346656037ull;
  for (size_t i = 0; i < count; ++i) {
    const uint32_t v = static_cast<uint32_t>(data[i]);
    const uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                          static_cast<uint8_t>(v >> 24)};
    hash = Fnv1a64(b, 4, hash);
  }
  return hash;
}

inline uint64_t Fnv1a64(const uint32_t* data, size_t count) {
  return Fnv1a64(reinterpret_cast<const int32_t*>(data), count);
}

}  // namespace pictures
}  // namespace findrect

#endif
