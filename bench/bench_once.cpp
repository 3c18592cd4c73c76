// SPDX-License-Identifier: Apache-2.0
// LocateSquareCrop on one picture, for profilers and for the peak heap of a call:
//   bench_once [--repeat N] PHOTO [WIDTH HEIGHT]   the photo, resized (nearest) if a size is given
//   bench_once [--repeat N] --worst-case           500 x 480 of random 4 x 5 blocks
//   --model seed|photo first: LocateCrops 1:1 by that model instead (the same
//   pipeline as LocateSquareCrop for seed)
// Runs the call N times (default 1) and prints the crop, the fastest wall time
// and the heap peak of one call beyond the caller's own allocations.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "findrect/findrect.h"
#include "heap_peak.h"
#include "photo_loader.h"
#include "pictures.h"

int main(int argc, char** argv) {
  using findrect::pictures::Picture;
  int arg = 1, repeat = 1;
  bool byModel = false;
  findrect::AnalysisOptions options;
  if (argc > 2 && std::strcmp(argv[1], "--model") == 0) {
    const findrect::Status s = findrect::ParseAnalysisModel(argv[2], &options.model);
    if (!s.ok()) {
      std::fprintf(stderr, "%s\n", s.message().c_str());
      return 2;
    }
    byModel = true;
    arg = 3;
  }
  if (argc > arg + 1 && std::strcmp(argv[arg], "--repeat") == 0) {
    repeat = std::max(1, std::atoi(argv[arg + 1]));
    arg += 2;
  }
  if (arg >= argc) {
    std::fprintf(stderr, "usage: bench_once [--model seed|photo] [--repeat N] PHOTO [WIDTH HEIGHT] | --worst-case\n");
    return 2;
  }
  Picture picture;
  if (std::strcmp(argv[arg], "--worst-case") == 0) {
    picture = findrect::pictures::WorstCase();
  } else {
    std::string error;
    if (!findrect::pictures::LoadPhoto(argv[arg], &picture, &error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
    if (arg + 2 < argc)
      picture = findrect::pictures::FitPhoto(picture, std::atoi(argv[arg + 1]), std::atoi(argv[arg + 2]));
  }
  int32_t x = 0, y = 0, w = 0, h = 0;
  double best = 1e300;
  int64_t peak = 0;
  for (int i = 0; i < repeat; ++i) {
    const int64_t base = findrect::bench::ResetHeapPeak();
    const auto t0 = std::chrono::steady_clock::now();
    if (byModel) {
      std::vector<findrect::Crop> crops;
      const findrect::Status s = findrect::LocateCrops(
          findrect::ArgbPicture(picture.pixels.data(), picture.width, picture.height), {{1, 1}}, {}, options, &crops);
      if (s.ok()) {
        x = crops[0].rect.x, y = crops[0].rect.y, w = crops[0].rect.width, h = crops[0].rect.height;
      }
    } else {
      findrect::LocateSquareCrop(picture.pixels.data(), picture.width, picture.height, &x, &y, &w, &h);
    }
    const auto t1 = std::chrono::steady_clock::now();
    peak = std::max(peak, findrect::bench::HeapPeak() - base);
    best = std::min(best, std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
  std::printf("%dx%d crop %d %d %d %d, fastest of %d: %.1f ms, heap peak %.2f MB\n", picture.width, picture.height, x,
              y, w, h, repeat, best, static_cast<double>(peak) / (1024.0 * 1024.0));
  return 0;
}
