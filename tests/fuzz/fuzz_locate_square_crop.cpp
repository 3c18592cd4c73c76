// SPDX-License-Identifier: Apache-2.0
// Fuzzes the square crop search on pictures of fuzzer-chosen size and content
// and checks every promise of the public header on the result.
//
// Input: width and height selectors (2 bytes each), colour block side, alpha,
// a mode byte (plain call, with boost rectangles, or the analysing call), the
// boosts, then colours: 3 bytes per block of equal pixels, reused cyclically.
#include <cstdint>
#include <cstring>
#include <vector>

#include "findrect/findrect.h"
#include "fuzz_bytes.h"

namespace findrect {
namespace fuzz {
namespace {

// Mostly small pictures so that the segmenter runs many times a second; now
// and then a long side above 500 so that the reduction and the sampling run.
int32_t PickSide(uint16_t selector) {
  if (selector & 0x8000) return 1 + (selector & 0x7FFF) % 1200;
  return 1 + selector % 96;
}

// Keeps one run within a few hundred milliseconds even under the sanitizers.
constexpr int64_t MaxWorkingPixels = 16384;
constexpr int64_t MaxInputPixels = 1500000;

struct Reduction {
  int32_t shift = 0;
  int32_t width = 0;   // reduced
  int32_t height = 0;  // reduced
};

Reduction Reduce(int32_t width, int32_t height) {
  Reduction r;
  int32_t longSide = width > height ? width : height;
  while (longSide > MaxWorkingSide) {
    longSide >>= 1;
    ++r.shift;
  }
  r.width = width >> r.shift;
  r.height = height >> r.shift;
  return r;
}

// What every crop of a width x height picture must satisfy, boosts or not.
void CheckCrop(const CropRect& c, int32_t width, int32_t height) {
  if (width == height) {
    Check(c.x == 0 && c.y == 0 && c.width == width && c.height == width,
          "a square picture is answered with the whole picture");
    return;
  }
  const Reduction r = Reduce(width, height);
  const int32_t step = 1 << r.shift;
  const int32_t shortSide = r.width < r.height ? r.width : r.height;
  const int32_t longSide = r.width < r.height ? r.height : r.width;
  Check(c.width == c.height, "crop is square");
  Check(c.width == shortSide * step, "side is the short side rounded down to the step");
  Check(c.x >= 0 && c.y >= 0, "crop offsets are not negative");
  Check(int64_t{c.x} + c.width <= width && int64_t{c.y} + c.height <= height,
        "crop lies inside the picture");
  Check(c.x % step == 0 && c.y % step == 0, "offsets are multiples of the step");
  if (width > height) {
    Check(c.y == 0, "a landscape crop has y = 0");
  } else {
    Check(c.x == 0, "a portrait crop has x = 0");
  }
  const int32_t offset = (c.x + c.y) >> r.shift;
  // The window touching the far edge is never scored, and with a short side
  // of 5 or less every window scores 0, so the first one stays.
  const int32_t lastTried = longSide - shortSide - 1;
  Check(offset == 0 || offset <= lastTried, "offset is one of the windows tried");
  if (shortSide <= 5) Check(offset == 0, "a short side of 5 or less gives offset 0");
}

bool BoostsValid(const std::vector<CropRect>& boosts, int32_t width, int32_t height) {
  for (const CropRect& b : boosts) {
    if (b.x < 0 || b.y < 0 || b.width < 1 || b.height < 1) return false;
    if (int64_t{b.x} + b.width > width || int64_t{b.y} + b.height > height) return false;
  }
  return true;
}

bool SameRect(const CropRect& a, const CropRect& b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

void CheckAnalysis(const CropAnalysis& a, int32_t width, int32_t height) {
  const Reduction r = Reduce(width, height);
  Check(a.shift == r.shift && a.workingWidth == r.width && a.workingHeight == r.height,
        "analysis reports the reduction");
  const size_t n = static_cast<size_t>(r.width) * static_cast<size_t>(r.height);
  Check(a.planes.size() == 3 * n, "analysis holds three planes");
  Check(a.fusedMap.size() == n, "analysis holds the fused map");
  Check(a.segmentLabels.size() == n, "analysis holds the segment labels");
  Check(a.regionCount >= 0, "region count is not negative");
  std::vector<bool> seen(static_cast<size_t>(a.regionCount) + 1, false);
  for (int32_t label : a.segmentLabels) {
    Check(label >= 1 && label <= a.regionCount, "labels run from 1 to the region count");
    seen[static_cast<size_t>(label)] = true;
  }
  if (n > 0) {
    for (int32_t l = 1; l <= a.regionCount; ++l) Check(seen[static_cast<size_t>(l)], "every label occurs");
  }
}

void Run(const uint8_t* data, size_t size) {
  FuzzBytes in(data, size);
  const int32_t width = PickSide(in.U16());
  const int32_t height = PickSide(in.U16());
  const int32_t block = 1 + in.U8() % 8;
  const uint32_t alpha = static_cast<uint32_t>(in.U8()) << 24;
  const uint8_t mode = in.U8();

  const Reduction r = Reduce(width, height);
  if (int64_t{r.width} * r.height > MaxWorkingPixels) return;
  if (int64_t{width} * height > MaxInputPixels) return;

  std::vector<CropRect> boosts;
  const bool withBoosts = (mode & 1) != 0;
  const bool analyse = (mode & 2) != 0;
  if (withBoosts || analyse) {
    const int count = in.U8() % 5;
    for (int i = 0; i < count; ++i) {
      CropRect b;
      if (in.U8() & 1) {  // anything at all, overflow included
        b = CropRect{in.I32(), in.I32(), in.I32(), in.I32()};
      } else {  // near the picture, so most are valid
        b.x = static_cast<int32_t>(in.U16() % (width + 2)) - 1;
        b.y = static_cast<int32_t>(in.U16() % (height + 2)) - 1;
        b.width = static_cast<int32_t>(in.U16() % (width + 2));
        b.height = static_cast<int32_t>(in.U16() % (height + 2));
      }
      boosts.push_back(b);
    }
  }

  const uint8_t* colours = in.Rest();
  const size_t colourCount = in.RestSize() / 3;
  const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
  // Exactly n elements, so that any read past the picture is caught.
  std::vector<uint32_t> pixels(n);
  const int32_t blocksPerRow = (width + block - 1) / block;
  for (int32_t row = 0; row < height; ++row) {
    for (int32_t col = 0; col < width; ++col) {
      uint32_t rgb = 0;
      if (colourCount > 0) {
        const size_t b = static_cast<size_t>(row / block) * blocksPerRow + col / block;
        const uint8_t* c = colours + 3 * (b % colourCount);
        rgb = (uint32_t{c[0]} << 16) | (uint32_t{c[1]} << 8) | c[2];
      }
      pixels[static_cast<size_t>(row) * width + col] = alpha | rgb;
    }
  }
  const std::vector<uint32_t> original = pixels;

  CropRect plain{-7, -7, -7, -7};
  LocateSquareCrop(pixels.data(), width, height, &plain.x, &plain.y, &plain.width, &plain.height);
  CheckCrop(plain, width, height);
  Check(pixels == original, "the search leaves the pixels unchanged");

  const bool valid = BoostsValid(boosts, width, height);
  if (withBoosts) {
    const CropRect sentinel{-3, -3, -3, -3};
    CropRect boosted = sentinel;
    const bool ok = LocateSquareCrop(pixels.data(), width, height, boosts, &boosted);
    Check(ok == valid, "boosts are accepted exactly when they lie inside the picture");
    if (ok) {
      CheckCrop(boosted, width, height);
      if (boosts.empty()) Check(SameRect(boosted, plain), "no boosts give the plain result");
    } else {
      Check(SameRect(boosted, sentinel), "a refused call leaves the crop unwritten");
    }
    Check(pixels == original, "the boosted search leaves the pixels unchanged");
  }
  if (analyse) {
    CropAnalysis analysis;
    analysis.regionCount = -5;
    const bool ok = AnalyseSquareCrop(pixels.data(), width, height, boosts, &analysis);
    Check(ok == valid, "the analysis accepts exactly the valid boosts");
    if (ok) {
      CheckCrop(analysis.crop, width, height);
      CheckAnalysis(analysis, width, height);
      if (boosts.empty()) Check(SameRect(analysis.crop, plain), "the analysis finds the plain crop");
    } else {
      Check(analysis.regionCount == -5, "a refused analysis is left untouched");
    }
    Check(pixels == original, "the analysis leaves the pixels unchanged");
  }
}

}  // namespace
}  // namespace fuzz
}  // namespace findrect

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  findrect::fuzz::Run(data, size);
  return 0;
}
