// SPDX-License-Identifier: Apache-2.0
// Fuzzes the border drawing with fuzzer-chosen picture sizes and rectangles,
// overflowing ones included. Guard zones on both sides of the picture catch
// stray writes (poisoned, so ASan names the writer), and every pixel is
// compared with what the rectangle allows:
//  - inside the limits (0 <= x, 0 <= y, x + w <= width, y + h <= height,
//    w >= 2, h >= 4) exactly the two-pixel border changes;
//  - any other rectangle changes only pixels of the picture that lie on its
//    border (or on the border of its part inside the picture), and one wholly
//    outside the picture changes nothing.
#include <cstdint>
#include <vector>

#include <sanitizer/asan_interface.h>

#include "findrect/findrect.h"
#include "fuzz_bytes.h"

#ifndef ASAN_POISON_MEMORY_REGION
#define ASAN_POISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#endif

namespace findrect {
namespace fuzz {
namespace {

constexpr size_t GuardPixels = 256;
constexpr uint32_t GuardValue = 0x5A5A5A5Au;

struct Box {
  int64_t left, top, right, bottom;  // right and bottom one past the last

  bool Contains(int64_t r, int64_t c) const { return r >= top && r < bottom && c >= left && c < right; }
  // Within two pixels of an edge, inside the box.
  bool OnBorder(int64_t r, int64_t c) const {
    return Contains(r, c) && (r < top + 2 || r >= bottom - 2 || c < left + 2 || c >= right - 2);
  }
};

// The border as the drawing rule states it for a rectangle inside the limits.
bool OnRuleBorder(int64_t r, int64_t c, int64_t x, int64_t y, int64_t w, int64_t h) {
  if (c < x || c >= x + w) return false;
  if (r == y || r == y + 1 || r == y + h - 2 || r == y + h - 1) return true;
  if (r < y + 2 || r > y + h - 3) return false;
  return c == x || c == x + 1 || c == x + w - 2 || c == x + w - 1;
}

void Run(const uint8_t* data, size_t size) {
  FuzzBytes in(data, size);
  const int32_t width = 1 + in.U8() % 48;
  const int32_t height = 1 + in.U8() % 48;
  const uint8_t mode = in.U8();
  int32_t x, y, w, h;
  if (mode & 1) {  // anything at all, so that x + w and y + h overflow
    x = in.I32();
    y = in.I32();
    w = in.I32();
    h = in.I32();
  } else {  // around the picture, mostly inside the limits
    x = static_cast<int32_t>(in.U8() % (width + 6)) - 3;
    y = static_cast<int32_t>(in.U8() % (height + 6)) - 3;
    w = static_cast<int32_t>(in.U8() % (width + 6)) - 2;
    h = static_cast<int32_t>(in.U8() % (height + 6)) - 2;
  }

  const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
  std::vector<uint32_t> buffer(GuardPixels + n + GuardPixels, GuardValue);
  uint32_t* pixels = buffer.data() + GuardPixels;
  const uint8_t* colours = in.Rest();
  const size_t colourCount = in.RestSize() / 4;
  for (size_t i = 0; i < n; ++i) {
    if (colourCount > 0) {
      const uint8_t* c = colours + 4 * (i % colourCount);
      pixels[i] = (uint32_t{c[0]} << 24) | (uint32_t{c[1]} << 16) | (uint32_t{c[2]} << 8) | c[3];
    } else {
      pixels[i] = static_cast<uint32_t>(i) * 2654435761u;
    }
    // Some pixels already red, which must stay red.
    if ((mode & 2) && i % 7 == 0) pixels[i] = BorderColour;
  }
  const std::vector<uint32_t> original(pixels, pixels + n);

  ASAN_POISON_MEMORY_REGION(buffer.data(), GuardPixels * sizeof(uint32_t));
  ASAN_POISON_MEMORY_REGION(pixels + n, GuardPixels * sizeof(uint32_t));
  DrawSalientRect(pixels, width, height, x, y, w, h);
  ASAN_UNPOISON_MEMORY_REGION(buffer.data(), buffer.size() * sizeof(uint32_t));

  for (size_t i = 0; i < GuardPixels; ++i) {
    Check(buffer[i] == GuardValue, "nothing is written before the picture");
    Check(pixels[n + i] == GuardValue, "nothing is written after the picture");
  }

  const bool withinLimits = x >= 0 && y >= 0 && w >= 2 && h >= 4 && int64_t{x} + w <= width &&
                            int64_t{y} + h <= height;
  const Box rect{x, y, int64_t{x} + w, int64_t{y} + h};
  const Box clipped{rect.left > 0 ? rect.left : 0, rect.top > 0 ? rect.top : 0,
                    rect.right < width ? rect.right : width, rect.bottom < height ? rect.bottom : height};
  const bool whollyOutside = clipped.left >= clipped.right || clipped.top >= clipped.bottom;

  for (int32_t r = 0; r < height; ++r) {
    for (int32_t c = 0; c < width; ++c) {
      const size_t i = static_cast<size_t>(r) * width + c;
      const bool changed = pixels[i] != original[i];
      if (changed) Check(pixels[i] == BorderColour, "a changed pixel is the border colour");
      if (original[i] == BorderColour) Check(pixels[i] == BorderColour, "a red pixel stays red");
      if (withinLimits) {
        const bool border = OnRuleBorder(r, c, x, y, w, h);
        if (border) Check(pixels[i] == BorderColour, "every border pixel is drawn");
        if (!border) Check(!changed, "only border pixels change");
      } else if (changed) {
        Check(!whollyOutside, "a rectangle outside the picture changes nothing");
        Check(rect.OnBorder(r, c) || clipped.OnBorder(r, c), "only the border of the rectangle changes");
      }
    }
  }
}

}  // namespace
}  // namespace fuzz
}  // namespace findrect

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  findrect::fuzz::Run(data, size);
  return 0;
}
