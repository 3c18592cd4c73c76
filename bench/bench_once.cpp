// One LocateSquareCrop call on one picture, for profilers:
//   bench_once PHOTO [WIDTH HEIGHT]   the photo, resized (nearest) if a size is given
//   bench_once --worst-case           the 500 x 480 picture of random 4 x 5 blocks
// Prints the crop and the wall time of the call.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "findrect/findrect.h"
#include "photo_loader.h"
#include "pictures.h"

int main(int argc, char** argv) {
  using findrect::pictures::Picture;
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_once PHOTO [WIDTH HEIGHT] | --worst-case\n");
    return 2;
  }
  Picture picture;
  if (std::strcmp(argv[1], "--worst-case") == 0) {
    picture = findrect::pictures::WorstCase();
  } else {
    std::string error;
    if (!findrect::pictures::LoadPhoto(argv[1], &picture, &error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
    if (argc >= 4) picture = findrect::pictures::FitPhoto(picture, std::atoi(argv[2]), std::atoi(argv[3]));
  }
  int32_t x, y, w, h;
  const auto t0 = std::chrono::steady_clock::now();
  findrect::LocateSquareCrop(picture.pixels.data(), picture.width, picture.height, &x, &y, &w, &h);
  const auto t1 = std::chrono::steady_clock::now();
  std::printf("%dx%d crop %d %d %d %d in %.1f ms\n", picture.width, picture.height, x, y, w, h,
              std::chrono::duration<double, std::milli>(t1 - t0).count());
  return 0;
}
