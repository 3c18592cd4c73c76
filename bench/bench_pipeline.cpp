// SPDX-License-Identifier: Apache-2.0
// Google Benchmark programs for the three stages of the crop search on the
// sample photos, their upscales and the worst-case picture:
//   bench_pipeline [--benchmark_filter=...]
// Photos are read from FINDRECT_BENCH_DATA, or else the tree's tests/data;
// the upscales are made from FINDRECT_BENCH_PHOTO (default coffee.png).
// Counters: wpx = working pixels (the reduced picture the pipeline runs on),
// wpx/s = working pixels per second, peak_MB = heap peak of one call beyond
// what was allocated before it (LocateSquareCrop only), regions = segmenter's
// region count.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "findrect/findrect.h"
#include "heap_peak.h"
#include "meanshift/ms_image_processor.h"
#include "meanshift/segment_image.h"
#include "photo_loader.h"
#include "pictures.h"
#include "saliency/saliency_planes.h"
#include "saliency/saliency_workspace.h"

namespace findrect {
namespace bench {
namespace {

using pictures::Picture;

struct Input {
  std::string name;
  Picture picture;
  // The working picture as the locator samples it.
  int32_t workW = 0, workH = 0;
  std::vector<uint8_t> bgr;
};

std::string EnvOr(const char* name, const std::string& fallback) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0' ? std::string(v) : fallback;
}

std::shared_ptr<Input> MakeInput(const std::string& name, Picture picture) {
  auto in = std::make_shared<Input>();
  in->name = name + "_" + std::to_string(picture.width) + "x" + std::to_string(picture.height);
  in->picture = std::move(picture);
  in->bgr = pictures::SampleBgr(in->picture, pictures::ReductionStep(in->picture.width, in->picture.height),
                                &in->workW, &in->workH);
  return in;
}

std::vector<std::shared_ptr<Input>> MakeInputs() {
  const std::string dataDir = EnvOr("FINDRECT_BENCH_DATA", FINDRECT_BENCH_DATA_DIR);
  const std::string upscaleFrom = EnvOr("FINDRECT_BENCH_PHOTO", "coffee.png");
  std::vector<std::shared_ptr<Input>> inputs;
  for (const char* file : {"coffee.png", "rocket.jpg", "chelsea.png", "astronaut.png"}) {
    Picture p;
    std::string error;
    if (!pictures::LoadPhoto(dataDir + "/" + file, &p, &error)) {
      std::fprintf(stderr, "skipping %s: %s\n", file, error.c_str());
      continue;
    }
    std::string stem(file);
    inputs.push_back(MakeInput(stem.substr(0, stem.find('.')), std::move(p)));
  }
  Picture source;
  std::string error;
  if (pictures::LoadPhoto(dataDir + "/" + upscaleFrom, &source, &error)) {
    const std::string stem = upscaleFrom.substr(0, upscaleFrom.find('.'));
    const int32_t sizes[][2] = {{1920, 1080}, {1080, 1920}, {4000, 3000}, {3000, 4000}, {4032, 3024}, {3024, 4032}};
    for (const auto& s : sizes) inputs.push_back(MakeInput(stem, pictures::FitPhoto(source, s[0], s[1])));
  } else {
    std::fprintf(stderr, "no upscales: %s\n", error.c_str());
  }
  inputs.push_back(MakeInput("worst_case", pictures::WorstCase()));
  return inputs;
}

void SetPixelCounters(benchmark::State& state, const Input& in) {
  const double wpx = static_cast<double>(in.workW) * in.workH;
  state.counters["wpx"] = wpx;
  state.counters["wpx/s"] = benchmark::Counter(wpx, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_LocateSquareCrop(benchmark::State& state, std::shared_ptr<Input> in) {
  const Picture& p = in->picture;
  int32_t x, y, w, h;
  const int64_t base = ResetHeapPeak();
  LocateSquareCrop(p.pixels.data(), p.width, p.height, &x, &y, &w, &h);
  const int64_t peakBytes = HeapPeak() - base;
  for (auto _ : state) {
    LocateSquareCrop(p.pixels.data(), p.width, p.height, &x, &y, &w, &h);
    benchmark::DoNotOptimize(x);
    benchmark::DoNotOptimize(y);
  }
  SetPixelCounters(state, *in);
  state.counters["peak_MB"] = static_cast<double>(peakBytes) / (1024.0 * 1024.0);
  state.SetLabel("crop " + std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(w));
}

void BM_ComputeSaliencyPlanes(benchmark::State& state, std::shared_ptr<Input> in) {
  std::vector<uint8_t> planes(static_cast<size_t>(in->workW) * in->workH * 3);
  for (auto _ : state) {
    ComputeSaliencyPlanes(in->bgr.data(), in->workW, in->workH, planes.data());
    benchmark::ClobberMemory();
  }
  SetPixelCounters(state, *in);
}

// The same with one workspace kept across the calls, as a caller that keeps
// an analysis context per thread does.
void BM_ComputeSaliencyPlanesReused(benchmark::State& state, std::shared_ptr<Input> in) {
  std::vector<uint8_t> planes(static_cast<size_t>(in->workW) * in->workH * 3);
  SaliencyWorkspace workspace;
  // held_MB: what the workspace keeps between calls; peak_MB: the heap peak
  // of a call with a warm workspace, the workspace included.
  const int64_t base = HeapInUse();
  ComputeSaliencyPlanesTraced(in->bgr.data(), in->workW, in->workH, planes.data(), nullptr, &workspace);
  const int64_t held = HeapInUse() - base;
  ResetHeapPeak();
  ComputeSaliencyPlanesTraced(in->bgr.data(), in->workW, in->workH, planes.data(), nullptr, &workspace);
  const int64_t peak = HeapPeak() - base;
  for (auto _ : state) {
    ComputeSaliencyPlanesTraced(in->bgr.data(), in->workW, in->workH, planes.data(), nullptr, &workspace);
    benchmark::ClobberMemory();
  }
  SetPixelCounters(state, *in);
  state.counters["held_MB"] = static_cast<double>(held) / (1024.0 * 1024.0);
  state.counters["peak_MB"] = static_cast<double>(peak) / (1024.0 * 1024.0);
}

void BM_SegmentImage(benchmark::State& state, std::shared_ptr<Input> in) {
  std::vector<int32_t> labels(static_cast<size_t>(in->workW) * in->workH);
  int32_t regions = 0;
  for (auto _ : state) {
    regions = SegmentImage(in->bgr.data(), in->workW, in->workH, labels.data());
    benchmark::ClobberMemory();
  }
  SetPixelCounters(state, *in);
  state.counters["regions"] = regions;
}

// The mean shift filter alone (speed-up level 2, the library's parameters)
// on the working picture, the segmenter loaded and its outputs allocated once.
void BM_MeanShiftFilter(benchmark::State& state, std::shared_ptr<Input> in) {
  msImageProcessor ms;
  ms.LoadImage(in->bgr.data(), ImageColour, in->workH, in->workW);
  ms.SetBasinThreshold(0.5f);
  ms.AllocateOutputs();
  ms.basinMarks.resize(static_cast<size_t>(ms.latticeSize));
  ms.basinMembers.resize(static_cast<size_t>(ms.latticeSize) + 1);
  for (auto _ : state) {
    ms.FilterBasinsFast(7.0f, 6.5f);
    benchmark::ClobberMemory();
  }
  SetPixelCounters(state, *in);
}

}  // namespace
}  // namespace bench
}  // namespace findrect

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  using namespace findrect::bench;
  const auto inputs = MakeInputs();
  for (const auto& in : inputs) {
    if (in->picture.width == in->picture.height) continue;  // answered without running the pipeline
    benchmark::RegisterBenchmark(("LocateSquareCrop/" + in->name).c_str(), BM_LocateSquareCrop, in)
        ->Unit(benchmark::kMillisecond);
  }
  for (const auto& in : inputs)
    benchmark::RegisterBenchmark(("ComputeSaliencyPlanes/" + in->name).c_str(), BM_ComputeSaliencyPlanes, in)
        ->Unit(benchmark::kMillisecond);
  for (const auto& in : inputs)
    benchmark::RegisterBenchmark(("ComputeSaliencyPlanesReused/" + in->name).c_str(),
                                 BM_ComputeSaliencyPlanesReused, in)
        ->Unit(benchmark::kMillisecond);
  for (const auto& in : inputs)
    benchmark::RegisterBenchmark(("SegmentImage/" + in->name).c_str(), BM_SegmentImage, in)
        ->Unit(benchmark::kMillisecond);
  for (const auto& in : inputs)
    benchmark::RegisterBenchmark(("MeanShiftFilter/" + in->name).c_str(), BM_MeanShiftFilter, in)
        ->Unit(benchmark::kMillisecond);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
