// SPDX-License-Identifier: Apache-2.0
// Crops a made-up 800 x 300 picture through the installed library and draws
// the border, printing "x y side" and the drawn corner pixel.
#include <cstdio>
#include <vector>

#include <findrect/findrect.h>

int main() {
  const int32_t width = 800, height = 300;
  std::vector<uint32_t> pixels(width * height, 0xFF202020u);
  for (int32_t r = 100; r < 200; ++r) {
    for (int32_t c = 600; c < 700; ++c) pixels[r * width + c] = 0xFFF0E010u;  // a bright patch
  }
  int32_t x = 0, y = 0, w = 0, h = 0;
  findrect::LocateSquareCrop(pixels.data(), width, height, &x, &y, &w, &h);
  findrect::DrawSalientRect(pixels.data(), width, height, x, y, w, h);
  std::printf("%d %d %d %08x\n", x, y, w, static_cast<unsigned>(pixels[y * width + x]));
  return (w == h && w == 300 && pixels[y * width + x] == findrect::BorderColour) ? 0 : 1;
}
