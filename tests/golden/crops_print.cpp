// SPDX-License-Identifier: Apache-2.0
// The native library's crops of one photo for the ratios given, one line each:
//   crops_print [--model seed|photo] FILE RATIO...   ->   16:9 x,y,width,height
// The reference the WebAssembly page's browser test compares with (the
// command-line tool answers squares only).
#include <cstdio>
#include <string>
#include <vector>

#include "findrect/findrect.h"
#include "photo_loader.h"

int main(int argc, char** argv) {
  findrect::AnalysisOptions options;
  int first = 1;
  if (argc > 2 && std::string(argv[1]) == "--model") {
    const findrect::Status s = findrect::ParseAnalysisModel(argv[2], &options.model);
    if (!s.ok()) {
      std::fprintf(stderr, "%s\n", s.message().c_str());
      return 2;
    }
    first = 3;
  }
  if (argc < first + 2) {
    std::fprintf(stderr, "usage: crops_print [--model seed|photo] FILE RATIO...\n");
    return 2;
  }
  findrect::pictures::Picture picture;
  std::string error;
  if (!findrect::pictures::LoadPhoto(argv[first], &picture, &error)) {
    std::fprintf(stderr, "%s: %s\n", argv[first], error.c_str());
    return 1;
  }
  std::vector<findrect::AspectRatio> ratios;
  for (int i = first + 1; i < argc; ++i) {
    findrect::AspectRatio ratio;
    const findrect::Status s = findrect::ParseAspectRatio(argv[i], &ratio);
    if (!s.ok()) {
      std::fprintf(stderr, "%s\n", s.message().c_str());
      return 2;
    }
    ratios.push_back(ratio);
  }
  findrect::PictureView view;
  view.pixels = picture.pixels.data();
  view.width = picture.width;
  view.height = picture.height;
  view.format = findrect::PixelFormat::kArgb32;
  std::vector<findrect::Crop> crops;
  const findrect::Status s = findrect::LocateCrops(view, ratios, {}, options, &crops);
  if (!s.ok()) {
    std::fprintf(stderr, "%s\n", s.message().c_str());
    return 1;
  }
  for (const findrect::Crop& c : crops)
    std::printf("%s %d,%d,%d,%d\n", findrect::FormatAspectRatio(c.aspect).c_str(), c.rect.x, c.rect.y, c.rect.width,
                c.rect.height);
  return 0;
}
