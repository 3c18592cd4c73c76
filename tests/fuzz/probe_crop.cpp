// SPDX-License-Identifier: Apache-2.0
// One LocateSquareCrop call on a chosen picture, for the resource figures in
// docs/hardening.md and for valgrind and heaptrack runs on the whole road:
//   probe_crop blocks W H      random colour blocks that sample to 4 x 5 blocks
//   probe_crop hub W H         grey with an isolated random pixel on every
//                              second sampled row and column: one region that
//                              borders all the others
//   probe_crop photo FILE W H  a photo resized (nearest) to W x H
// Prints the crop, the wall time and the heap peak of the call itself: the
// most bytes held through operator new during the call beyond those held
// before it (the caller's picture is not counted).
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "findrect/findrect.h"
#include "photo_loader.h"
#include "pictures.h"

namespace {

std::atomic<int64_t> inUse{0};
std::atomic<int64_t> peak{0};

// Each block carries its size in front, so that delete can count it.
constexpr size_t Header = alignof(std::max_align_t);

void* Allocate(size_t size) {
  void* block = std::malloc(size + Header);
  if (block == nullptr) throw std::bad_alloc();
  std::memcpy(block, &size, sizeof size);
  const int64_t now = inUse += static_cast<int64_t>(size);
  int64_t seen = peak.load();
  while (now > seen && !peak.compare_exchange_weak(seen, now)) {
  }
  return static_cast<char*>(block) + Header;
}

void Free(void* p) {
  if (p == nullptr) return;
  void* block = static_cast<char*>(p) - Header;
  size_t size;
  std::memcpy(&size, block, sizeof size);
  inUse -= static_cast<int64_t>(size);
  std::free(block);
}

int Usage() {
  std::fprintf(stderr, "usage: probe_crop blocks W H | hub W H | photo FILE W H\n");
  return 2;
}

}  // namespace

void* operator new(size_t size) { return Allocate(size); }
void* operator new[](size_t size) { return Allocate(size); }
void operator delete(void* p) noexcept { Free(p); }
void operator delete[](void* p) noexcept { Free(p); }
void operator delete(void* p, size_t) noexcept { Free(p); }
void operator delete[](void* p, size_t) noexcept { Free(p); }

int main(int argc, char** argv) {
  using findrect::pictures::Picture;
  if (argc < 4) return Usage();
  const std::string kind = argv[1];
  const int first = kind == "photo" ? 3 : 2;
  if (argc < first + 2) return Usage();
  const int32_t width = std::atoi(argv[first]);
  const int32_t height = std::atoi(argv[first + 1]);
  if (width < 1 || height < 1) return Usage();
  const int32_t step = findrect::pictures::ReductionStep(width, height);

  Picture picture;
  if (kind == "blocks") {
    picture = findrect::pictures::RandomBlocks(width, height, 4 * step, 5 * step, 0x5EED0001u);
  } else if (kind == "hub") {
    picture = findrect::pictures::Uniform(width, height, findrect::pictures::Argb(128, 128, 128));
    findrect::pictures::SplitMix64 rng(7);
    for (int32_t y = step; y < height; y += 2 * step) {
      for (int32_t x = step; x < width; x += 2 * step) {
        picture.pixels[static_cast<size_t>(y) * width + x] = 0xFF000000u | static_cast<uint32_t>(rng.Next() >> 40);
      }
    }
  } else if (kind == "photo") {
    Picture photo;
    std::string error;
    if (!findrect::pictures::LoadPhoto(argv[2], &photo, &error)) {
      std::fprintf(stderr, "%s: %s\n", argv[2], error.c_str());
      return 1;
    }
    picture = findrect::pictures::FitPhoto(photo, width, height);
  } else {
    return Usage();
  }

  int32_t x, y, w, h;
  const int64_t before = inUse.load();
  peak = before;
  const auto t0 = std::chrono::steady_clock::now();
  findrect::LocateSquareCrop(picture.pixels.data(), width, height, &x, &y, &w, &h);
  const auto t1 = std::chrono::steady_clock::now();
  std::printf("%s %dx%d (working %dx%d): crop %d %d %d %d, %.1f ms", kind.c_str(), width, height,
              width / step, height / step, x, y, w, h, std::chrono::duration<double, std::milli>(t1 - t0).count());
  const int64_t callPeak = peak.load() - before;
  if (callPeak > 0) {
    std::printf(", call heap peak %lld bytes (%.2f MiB)\n", static_cast<long long>(callPeak),
                static_cast<double>(callPeak) / (1024.0 * 1024.0));
  } else {  // valgrind and heaptrack put their own operator new in place of ours
    std::printf(", call heap peak not counted here\n");
  }
  return 0;
}
