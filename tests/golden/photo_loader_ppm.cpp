// SPDX-License-Identifier: Apache-2.0
// LoadPhoto for builds without libpng and libjpeg (WebAssembly): reads the
// binary PPM that photo_dump wrote for the photo (path + ".ppm"), i.e. the
// pixels the native loader decoded.
#include <cstdio>
#include <string>

#include "photo_loader.h"

namespace findrect {
namespace pictures {

bool LoadPhoto(const std::string& path, Picture* out, std::string* error) {
  const std::string dump = path + ".ppm";
  std::FILE* in = std::fopen(dump.c_str(), "rb");
  if (in == nullptr) {
    *error = "cannot open " + dump + " (written by photo_dump from the native build)";
    return false;
  }
  int width = 0, height = 0, maxValue = 0;
  bool ok = std::fscanf(in, "P6 %d %d %d", &width, &height, &maxValue) == 3 && std::fgetc(in) == '\n' &&
            width > 0 && height > 0 && maxValue == 255 && width <= 1 << 15 && height <= 1 << 15;
  if (ok) {
    *out = Blank(width, height);
    for (uint32_t& p : out->pixels) {
      unsigned char rgb[3];
      if (std::fread(rgb, 1, 3, in) != 3) {
        ok = false;
        break;
      }
      p = Argb(rgb[0], rgb[1], rgb[2]);
    }
  }
  std::fclose(in);
  if (!ok) *error = dump + ": not a complete 8-bit binary PPM";
  return ok;
}

}  // namespace pictures
}  // namespace findrect
