// SPDX-License-Identifier: Apache-2.0
// Crops a made-up 800 x 300 picture through the installed library and draws
// the border, printing "x y side" and the drawn corner pixel; the same crop
// must come from the API's RGB view and a refusal must say why.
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

  std::vector<uint8_t> rgb;
  for (int32_t r = 0; r < height; ++r) {
    for (int32_t c = 0; c < width; ++c) {
      const uint32_t v = (r >= 100 && r < 200 && c >= 600 && c < 700) ? 0xFFF0E010u : 0xFF202020u;
      rgb.insert(rgb.end(), {uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
    }
  }
  const findrect::PictureView view{rgb.data(), width, height, 0, findrect::PixelFormat::kRgb8};
  std::vector<findrect::Crop> crops;
  const findrect::Status located = findrect::LocateCrops(view, {{1, 1}}, {}, &crops);
  findrect::AspectRatio ratio;
  const findrect::Status refused = findrect::ParseAspectRatio("0:9", &ratio);
  const bool api = located.ok() && crops[0].rect.x == x && crops[0].rect.width == w && !refused.ok() &&
                   refused.message() == "aspect ratio \"0:9\": each side must be 1 to 10000";
  return (api && w == h && w == 300 && pixels[y * width + x] == findrect::BorderColour) ? 0 : 1;
}
