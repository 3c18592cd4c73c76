// SPDX-License-Identifier: Apache-2.0
// LocateSquareCrop's call through LocateCrops (1:1, no hints), each call with
// a fresh heap of working arrays against calls that reuse one AnalysisContext:
//   bench_context [--rounds N] PHOTO WIDTH HEIGHT [WIDTH HEIGHT ...]
//   bench_context [--rounds N] --worst-case     500 x 480 of random 4 x 5 blocks
// For each size (the photo resized, nearest) the two kinds of call alternate
// for N rounds (default 15) after one warm-up each, and the medians are
// printed with what one call asks the allocator for, the fresh pages it
// touches (minor faults), the heap peak of a call beyond what was in use
// before it (fresh, the first on a new context, a later one on it: "again",
// beyond what the context keeps), and what the context keeps between calls.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "findrect/analysis.h"
#include "heap_peak.h"
#include "photo_loader.h"
#include "pictures.h"

namespace {

using findrect::bench::HeapAllocatedBytes;
using findrect::bench::HeapAllocations;
using findrect::bench::HeapPeak;
using findrect::bench::ResetHeapPeak;

struct Call {
  double ms = 0;
  int64_t allocations = 0;
  int64_t allocatedBytes = 0;
  int64_t peakBytes = 0;  // beyond the heap in use before the call
  int64_t pageFaults = 0;  // minor faults: fresh pages touched
  findrect::CropRect crop{0, 0, 0, 0};
};

int64_t MinorFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

Call Locate(const findrect::pictures::Picture& picture, findrect::AnalysisContext* context) {
  std::vector<findrect::Crop> crops;
  crops.reserve(1);
  Call call;
  const int64_t count = HeapAllocations(), bytes = HeapAllocatedBytes();
  const int64_t base = ResetHeapPeak();
  const int64_t faults = MinorFaults();
  const auto t0 = std::chrono::steady_clock::now();
  const findrect::Status status = findrect::LocateCrops(
      findrect::ArgbPicture(picture.pixels.data(), picture.width, picture.height), {{1, 1}}, {}, &crops, context);
  const auto t1 = std::chrono::steady_clock::now();
  call.pageFaults = MinorFaults() - faults;
  call.peakBytes = HeapPeak() - base;
  call.allocations = HeapAllocations() - count;
  call.allocatedBytes = HeapAllocatedBytes() - bytes;
  call.ms = std::chrono::duration<double, std::milli>(t1 - t0).count();
  if (!status.ok()) {
    std::fprintf(stderr, "%s\n", status.message().c_str());
    std::exit(1);
  }
  call.crop = crops[0].rect;
  return call;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t m = v.size() / 2;
  return v.size() % 2 == 1 ? v[m] : (v[m - 1] + v[m]) / 2;
}

double Mb(int64_t bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

bool Same(const findrect::CropRect& a, const findrect::CropRect& b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

}  // namespace

int main(int argc, char** argv) {
  int arg = 1, rounds = 15;
  if (argc > 2 && std::strcmp(argv[1], "--rounds") == 0) {
    rounds = std::max(1, std::atoi(argv[2]));
    arg = 3;
  }
  const bool worst = arg + 1 == argc && std::strcmp(argv[arg], "--worst-case") == 0;
  if (!worst && (arg + 2 >= argc || (argc - arg - 1) % 2 != 0)) {
    std::fprintf(stderr, "usage: bench_context [--rounds N] PHOTO WIDTH HEIGHT [WIDTH HEIGHT ...] | --worst-case\n");
    return 2;
  }
  findrect::pictures::Picture photo;
  std::string error;
  if (worst) {
    photo = findrect::pictures::WorstCase();
  } else if (!findrect::pictures::LoadPhoto(argv[arg], &photo, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  std::printf("%-10s %8s %10s %6s %12s %14s %9s %10s %8s %8s %7s %8s\n", "size", "fresh_ms", "context_ms", "ratio",
              "fresh_allocs", "context_allocs", "fresh_flt", "context_flt", "fresh_MB", "first_MB", "kept_MB",
              "again_MB");
  for (int a = arg + 1; a < argc || (worst && a == argc); a += 2) {
    const findrect::pictures::Picture picture =
        worst ? photo : findrect::pictures::FitPhoto(photo, std::atoi(argv[a]), std::atoi(argv[a + 1]));
    const Call fresh = Locate(picture, nullptr);
    // The first call on a new context: its peak is everything it keeps plus
    // what it frees before returning.
    findrect::AnalysisContext context;
    const int64_t before = findrect::bench::HeapInUse();
    const Call first = Locate(picture, &context);
    const int64_t kept = findrect::bench::HeapInUse() - before;
    std::vector<double> freshMs, contextMs, freshFaults, contextFaults;
    Call reused;
    for (int r = 0; r < rounds; ++r) {
      const Call f = Locate(picture, nullptr);
      reused = Locate(picture, &context);
      if (!Same(f.crop, fresh.crop) || !Same(reused.crop, fresh.crop)) {
        std::fprintf(stderr, "the crops differ with and without the context\n");
        return 1;
      }
      freshMs.push_back(f.ms);
      contextMs.push_back(reused.ms);
      freshFaults.push_back(static_cast<double>(f.pageFaults));
      contextFaults.push_back(static_cast<double>(reused.pageFaults));
    }
    const double f = Median(freshMs), c = Median(contextMs);
    char size[32];
    std::snprintf(size, sizeof size, "%dx%d", picture.width, picture.height);
    std::printf("%-10s %8.2f %10.2f %6.3f %5lld/%5.2fMB %7lld/%5.2fMB %9.0f %10.0f %8.2f %8.2f %7.2f %8.2f\n", size, f, c,
                c / f, static_cast<long long>(fresh.allocations), Mb(fresh.allocatedBytes),
                static_cast<long long>(reused.allocations), Mb(reused.allocatedBytes), Median(freshFaults),
                Median(contextFaults), Mb(fresh.peakBytes), Mb(first.peakBytes), Mb(kept),
                Mb(reused.peakBytes));
  }
  return 0;
}
