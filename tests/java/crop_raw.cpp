// SPDX-License-Identifier: Apache-2.0
// crop_raw FILE WIDTH HEIGHT: prints "x y width height" of LocateSquareCrop for
// a file of WIDTH x HEIGHT little-endian 32-bit ARGB values, so the JUnit
// suite can hold the binding against the C++ API on the very same pixels.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "findrect/findrect.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: crop_raw FILE WIDTH HEIGHT\n");
    return 2;
  }
  const long width = std::strtol(argv[2], nullptr, 10);
  const long height = std::strtol(argv[3], nullptr, 10);
  if (width < 1 || height < 1 || width > INT32_MAX || height > INT32_MAX) {
    std::fprintf(stderr, "bad size %s x %s\n", argv[2], argv[3]);
    return 2;
  }
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  std::ifstream in(argv[1], std::ios::binary);
  std::vector<unsigned char> bytes(4 * count);
  if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) {
    std::fprintf(stderr, "cannot read %zu pixels from %s\n", count, argv[1]);
    return 1;
  }
  std::vector<uint32_t> pixels(count);
  for (size_t i = 0; i < count; ++i) {
    pixels[i] = uint32_t{bytes[4 * i]} | uint32_t{bytes[4 * i + 1]} << 8 | uint32_t{bytes[4 * i + 2]} << 16 |
                uint32_t{bytes[4 * i + 3]} << 24;
  }
  int32_t x = 0, y = 0, w = 0, h = 0;
  findrect::LocateSquareCrop(pixels.data(), static_cast<int32_t>(width), static_cast<int32_t>(height), &x, &y,
                             &w, &h);
  std::printf("%d %d %d %d\n", x, y, w, h);
  return 0;
}
