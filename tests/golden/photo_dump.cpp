// SPDX-License-Identifier: Apache-2.0
// Writes each photo the golden cases read as a binary PPM beside its name:
//   photo_dump OUTDIR [DATADIR]   ->  OUTDIR/coffee.png.ppm, OUTDIR/rocket.jpg.ppm, ...
// A build without libpng and libjpeg (WebAssembly) reads these instead of
// decoding, so it analyses the very pixels the native build decoded; the
// pinned input hashes check that it did.
#include <cstdio>
#include <string>

#include "photo_loader.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: photo_dump OUTDIR [DATADIR]\n");
    return 2;
  }
  const std::string outDir = argv[1];
  const std::string dataDir = argc > 2 ? argv[2] : FINDRECT_GOLDEN_DATA_DIR;
  int failures = 0;
  for (const char* file : {"coffee.png", "rocket.jpg", "chelsea.png", "astronaut.png"}) {
    findrect::pictures::Picture picture;
    std::string error;
    if (!findrect::pictures::LoadPhoto(dataDir + "/" + file, &picture, &error)) {
      std::fprintf(stderr, "%s: %s\n", file, error.c_str());
      ++failures;
      continue;
    }
    const std::string path = outDir + "/" + file + ".ppm";
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
    std::fprintf(out, "P6\n%d %d\n255\n", picture.width, picture.height);
    for (uint32_t p : picture.pixels) {
      const unsigned char rgb[3] = {static_cast<unsigned char>(p >> 16), static_cast<unsigned char>(p >> 8),
                                    static_cast<unsigned char>(p)};
      std::fwrite(rgb, 1, 3, out);
    }
    if (std::fclose(out) != 0) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return failures == 0 ? 0 : 1;
}
