// SPDX-License-Identifier: Apache-2.0
// Fuzzes the square crop search on pictures of fuzzer-chosen size and content
// and checks every promise of the public header on the result.
//
// Input: width and height selectors (2 bytes each), colour block side, alpha,
// a mode byte (plain call, with boost rectangles, the analysing call, the
// Analysis through another pixel format or the row reader), the boosts, then
// colours: 3 bytes per block of equal pixels, reused cyclically.
#include <cmath>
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

// The picture as bytes of format, rows padded by pad bytes; exactly sized so
// that a read past the last row is caught.
std::vector<uint8_t> AsFormat(const std::vector<uint32_t>& argb, int32_t width, int32_t height, PixelFormat format,
                              int32_t pad) {
  const size_t bpp = static_cast<size_t>(BytesPerPixel(format));
  const size_t stride = static_cast<size_t>(width) * bpp + static_cast<size_t>(pad);
  std::vector<uint8_t> out(stride * static_cast<size_t>(height), 0x5A);
  for (int32_t r = 0; r < height; ++r) {
    for (int32_t c = 0; c < width; ++c) {
      const uint32_t v = argb[static_cast<size_t>(r) * static_cast<size_t>(width) + static_cast<size_t>(c)];
      uint8_t* p = out.data() + static_cast<size_t>(r) * stride + static_cast<size_t>(c) * bpp;
      const uint8_t red = uint8_t(v >> 16), green = uint8_t(v >> 8), blue = uint8_t(v);
      switch (format) {
        case PixelFormat::kArgb32: std::memcpy(p, &v, 4); break;
        case PixelFormat::kRgb8: p[0] = red, p[1] = green, p[2] = blue; break;
        case PixelFormat::kRgba8: p[0] = red, p[1] = green, p[2] = blue, p[3] = uint8_t(v >> 24); break;
        case PixelFormat::kBgra8: p[0] = blue, p[1] = green, p[2] = red, p[3] = uint8_t(v >> 24); break;
        case PixelFormat::kGrey8: p[0] = green; break;
      }
    }
  }
  return out;
}

// The Analysis of the same pixels in another format (grey pictures only for
// kGrey8), with the boosts as hints of fuzzed weights: accepted exactly when
// CheckHints is, the 1:1 crop is LocateSquareCrop's, every crop lies inside
// the picture, and the row reader is asked exactly the working rows.
void CheckApi(const std::vector<uint32_t>& pixels, int32_t width, int32_t height, const std::vector<CropRect>& boosts,
              FuzzBytes& in, const CropRect& plain) {
  const uint8_t choice = in.U8();
  PixelFormat format = static_cast<PixelFormat>(choice % 4);
  const int32_t pad = (choice >> 2) % 5;
  const bool rows = (choice & 0x80) != 0;
  Hints hints;
  for (const CropRect& b : boosts) {
    const uint8_t w = in.U8();
    // Mostly 1 (the old search), sometimes other weights, 0 and not-a-number included.
    const double weight = w < 128 ? 1.0 : w == 255 ? std::nan("") : (w - 128) / 16.0;
    hints.boosts.push_back(Boost{b, weight});
  }
  bool grey = true;
  for (uint32_t v : pixels) grey = grey && ((v >> 16) & 0xFF) == ((v >> 8) & 0xFF) && (v & 0xFF) == ((v >> 8) & 0xFF);
  if (grey && (choice & 0x40)) format = PixelFormat::kGrey8;
  const std::vector<uint8_t> bytes = AsFormat(pixels, width, height, format, pad);
  const int64_t stride = int64_t{width} * BytesPerPixel(format) + pad;
  const WorkingGeometry g = WorkingGeometryFor(width, height);
  Analysis analysis;
  Status status;
  int32_t nextRow = 0;
  if (rows) {
    RowSource source{width, height, format, [&](int32_t row, const void** out) {
                       Check(row == nextRow * g.step && nextRow < g.workingHeight, "rows asked in order, each once");
                       ++nextRow;
                       *out = bytes.data() + row * stride;
                       return Status::Ok();
                     }};
    status = Analysis::Run(source, hints, &analysis);
  } else {
    status = Analysis::Run(PictureView{bytes.data(), width, height, stride, format}, hints, &analysis);
  }
  Check(status.ok() == CheckHints(hints).ok(), "the analysis refuses exactly the bad hints");
  if (!status.ok()) {
    Check(!status.message().empty(), "a refusal says why");
    return;
  }
  if (rows) Check(nextRow == g.workingHeight, "every working row was read");
  Crop square;
  const Status squareStatus = analysis.FindCrop({1, 1}, &square);
  // A short side below the step leaves no square, which the old entries
  // answer with the empty rectangle.
  const bool noSquare = width != height && (g.workingWidth == 0 || g.workingHeight == 0);
  Check(squareStatus.ok() != noSquare, "1:1 is found unless the short side is below the step");
  if (!squareStatus.ok()) square.rect = CropRect{0, 0, 0, 0};
  CheckCrop(square.rect, width, height);
  bool plainBoosts = analysis.IgnoredBoosts().empty();
  for (const Boost& b : hints.boosts) plainBoosts = plainBoosts && b.weight == 1.0;
  if (plainBoosts && BoostsValid(boosts, width, height)) {
    CropRect old{};
    Check(LocateSquareCrop(pixels.data(), width, height, boosts, &old), "the old search takes valid boosts");
    Check(SameRect(square.rect, old), "1:1 is the old boosted search, in every format");
  }
  if (boosts.empty()) Check(SameRect(square.rect, plain), "1:1 is LocateSquareCrop's crop");
  // Any other shape: the size by the rounding rule, one axis free, the
  // offset on the step or against the far edge.
  const uint8_t terms = in.U8();
  const AspectRatio shape{1 + terms % 16, 1 + (terms >> 4) % 16};
  Crop crop;
  const Status shapeStatus = analysis.FindCrop(shape, &crop);
  const int64_t wide = int64_t{shape.width} * height, tall = int64_t{shape.height} * width;
  if (wide != tall && shape.width != shape.height) {
    const bool wider = wide > tall;
    const int64_t other = wider ? tall / shape.width : wide / shape.height;
    Check(shapeStatus.ok() == (other >= 1), "a shape is refused exactly when its crop is under a pixel");
    if (shapeStatus.ok()) {
      const CropRect& c = crop.rect;
      const int32_t free = wider ? c.y : c.x;
      const int32_t farEdge = wider ? height - c.height : width - c.width;
      Check(wider ? (c.x == 0 && c.width == width && c.height == other)
                  : (c.y == 0 && c.height == height && c.width == other),
            "the whole side along one axis, the ratio's size rounded down along the other");
      Check(free >= 0 && free <= farEdge, "a crop lies inside the picture");
      Check(free % g.step == 0 || free == farEdge, "the offset is on the step or against the far edge");
    }
  } else if (wide == tall) {
    Check(shapeStatus.ok() && crop.rect.width == width && crop.rect.height == height,
          "the picture's own ratio is the whole picture");
  }
  const FocusPoint f = analysis.Focus();
  Check(f.x >= 0 && f.x < width && f.y >= 0 && f.y < height, "the focus lies inside the picture");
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
  const bool api = (mode & 4) != 0;
  if (withBoosts || analyse || api) {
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
  if (api) CheckApi(pixels, width, height, boosts, in, plain);
}

}  // namespace
}  // namespace fuzz
}  // namespace findrect

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  findrect::fuzz::Run(data, size);
  return 0;
}
