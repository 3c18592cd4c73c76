// SPDX-License-Identifier: Apache-2.0
// The library keeps no state between calls, so calls on different pictures
// may run at once. These tests run the whole pipeline from several threads on
// different pictures and require exactly the results of sequential runs; under
// ThreadSanitizer (the tsan preset) they also prove the absence of data races.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "findrect/findrect.h"
#include "photo_loader.h"
#include "pictures.h"

namespace findrect {
namespace {

using pictures::Picture;

constexpr int ThreadCount = 8;

struct Case {
  std::string name;
  Picture picture;
};

// Photos and synthetic pictures of both orientations, reduced and not, with
// the degenerate sizes among them. Working sizes stay near 300 x 200 so that a
// ThreadSanitizer run stays within a few minutes.
std::vector<Case> MakeCases() {
  std::vector<Case> cases;
  std::vector<std::filesystem::path> photos;
  for (const auto& e : std::filesystem::directory_iterator(FINDRECT_TEST_DATA_DIR)) {
    const std::string ext = e.path().extension().string();
    if (ext == ".png" || ext == ".jpg") photos.push_back(e.path());
  }
  std::sort(photos.begin(), photos.end());
  for (const std::filesystem::path& path : photos) {
    Picture p;
    std::string error;
    if (!pictures::LoadPhoto(path.string(), &p, &error)) {
      ADD_FAILURE() << path << ": " << error;
      continue;
    }
    std::string name = path.filename().string();
    // A square photo takes the shortcut; a squeezed copy takes the whole road.
    if (p.width == p.height) {
      cases.push_back({name, p});
      p = pictures::Resize(p, p.width, p.height * 3 / 4);
      name += " squeezed";
    }
    cases.push_back({name, p});
    cases.push_back({name + " turned", pictures::TurnClockwise(p)});
  }
  EXPECT_GE(photos.size(), 2u) << "test photos missing from " << FINDRECT_TEST_DATA_DIR;
  cases.push_back({"two colours 640x480", pictures::TwoColours(640, 480)});
  cases.push_back({"gradient 200x300", pictures::Gradient(200, 300)});
  cases.push_back({"random blocks 240x160", pictures::RandomBlocks(240, 160, 4, 5, 7)});
  cases.push_back({"noise 1200x900", pictures::Noise(1200, 900, 11)});
  cases.push_back({"square 64x64", pictures::Noise(64, 64, 3)});
  cases.push_back({"tiny 5x3", pictures::Noise(5, 3, 5)});
  cases.push_back({"empty working picture 2000x3", pictures::Noise(2000, 3, 9)});
  return cases;
}

struct Result {
  CropRect crop{0, 0, 0, 0};
  bool analysed = false;
  CropAnalysis analysis;
  std::vector<uint32_t> drawn;  // the picture with the crop's border drawn in
};

Result RunOnce(const Picture& p) {
  Result r;
  LocateSquareCrop(p.pixels.data(), p.width, p.height, &r.crop.x, &r.crop.y, &r.crop.width, &r.crop.height);
  r.analysed = AnalyseSquareCrop(p.pixels.data(), p.width, p.height, {}, &r.analysis);
  r.drawn = p.pixels;
  DrawSalientRect(r.drawn.data(), p.width, p.height, r.crop.x, r.crop.y, r.crop.width, r.crop.height);
  return r;
}

// Compares everything a run produces. Only the main thread reports, so the
// test framework itself never runs on two threads at once.
void ExpectSame(const Result& expected, const Result& actual, const std::string& what) {
  EXPECT_EQ(expected.crop.x, actual.crop.x) << what;
  EXPECT_EQ(expected.crop.y, actual.crop.y) << what;
  EXPECT_EQ(expected.crop.width, actual.crop.width) << what;
  EXPECT_EQ(expected.crop.height, actual.crop.height) << what;
  EXPECT_TRUE(expected.analysed && actual.analysed) << what << ": the analysis refused the picture";
  const CropAnalysis& e = expected.analysis;
  const CropAnalysis& a = actual.analysis;
  EXPECT_EQ(e.crop.x, a.crop.x) << what;
  EXPECT_EQ(e.crop.y, a.crop.y) << what;
  EXPECT_EQ(e.regionCount, a.regionCount) << what;
  EXPECT_TRUE(e.planes == a.planes) << what << ": saliency planes differ";
  EXPECT_TRUE(e.fusedMap == a.fusedMap) << what << ": fused map differs";
  EXPECT_TRUE(e.segmentLabels == a.segmentLabels) << what << ": segment labels differ";
  EXPECT_TRUE(expected.drawn == actual.drawn) << what << ": drawn border differs";
}

TEST(ConcurrentCrop, ThreadsOnDifferentPicturesGetTheSequentialResults) {
  const std::vector<Case> cases = MakeCases();
  ASSERT_FALSE(cases.empty());
  std::vector<Result> expected;
  for (const Case& c : cases) expected.push_back(RunOnce(c.picture));

  // Each thread walks all pictures from its own starting point, twice, so at
  // any moment the threads work on different pictures, and every picture is
  // in flight on several threads over the run.
  constexpr int Rounds = 2;
  std::vector<std::vector<Result>> results(ThreadCount);
  std::vector<std::thread> threads;
  for (int t = 0; t < ThreadCount; ++t) {
    threads.emplace_back([&cases, &results, t] {
      for (int round = 0; round < Rounds; ++round) {
        for (size_t i = 0; i < cases.size(); ++i) {
          const size_t which = (i + static_cast<size_t>(t)) % cases.size();
          results[t].push_back(RunOnce(cases[which].picture));
        }
      }
    });
  }
  for (std::thread& th : threads) th.join();

  for (int t = 0; t < ThreadCount; ++t) {
    ASSERT_EQ(results[t].size(), Rounds * cases.size());
    for (size_t k = 0; k < results[t].size(); ++k) {
      const size_t which = (k % cases.size() + static_cast<size_t>(t)) % cases.size();
      ExpectSame(expected[which], results[t][k], cases[which].name + " on thread " + std::to_string(t));
    }
  }
}

// As the JNI binding runs: every thread keeps its own context (thread_local)
// for all its calls, and its Analyses are read on the main thread after the
// threads end. Each thread sees the sizes change from call to call.
Result RunOnThreadContext(const Picture& p) {
  thread_local AnalysisContext context;
  thread_local Analysis analysis;
  Result r;
  const PictureView view = ArgbPicture(p.pixels.data(), p.width, p.height);
  std::vector<Crop> crops;
  if (LocateCrops(view, {{1, 1}}, {}, &crops, &context).ok()) r.crop = crops[0].rect;
  r.analysed = Analysis::Run(view, {}, &analysis, &context).ok();
  Crop square;
  if (analysis.FindCrop({1, 1}, &square).ok()) r.analysis.crop = square.rect;
  r.analysis.regionCount = analysis.RegionCount();
  r.analysis.planes = analysis.Planes();
  r.analysis.fusedMap = analysis.FusedMap();
  r.analysis.segmentLabels = analysis.SegmentLabels();
  r.drawn = p.pixels;
  DrawSalientRect(r.drawn.data(), p.width, p.height, r.crop.x, r.crop.y, r.crop.width, r.crop.height);
  return r;
}

TEST(ConcurrentCrop, ThreadsWithAContextEachGetTheSequentialResults) {
  const std::vector<Case> cases = MakeCases();
  ASSERT_FALSE(cases.empty());
  std::vector<Result> expected;
  for (const Case& c : cases) expected.push_back(RunOnce(c.picture));
  std::vector<std::vector<Result>> results(ThreadCount);
  std::vector<std::thread> threads;
  for (int t = 0; t < ThreadCount; ++t) {
    threads.emplace_back([&cases, &results, t] {
      for (size_t i = 0; i < cases.size(); ++i) {
        results[t].push_back(RunOnThreadContext(cases[(i + static_cast<size_t>(t)) % cases.size()].picture));
      }
    });
  }
  for (std::thread& th : threads) th.join();
  for (int t = 0; t < ThreadCount; ++t) {
    ASSERT_EQ(results[t].size(), cases.size());
    for (size_t k = 0; k < cases.size(); ++k) {
      const size_t which = (k + static_cast<size_t>(t)) % cases.size();
      ExpectSame(expected[which], results[t][k], cases[which].name + " on thread " + std::to_string(t));
    }
  }
}

// Every thread on the same read-only picture: the pixels are only read, so
// sharing them is allowed, and each thread draws into its own copy.
TEST(ConcurrentCrop, ThreadsSharingOneReadOnlyPictureAgree) {
  const Picture p = pictures::RandomBlocks(360, 240, 6, 6, 21);
  const Result expected = RunOnce(p);
  std::vector<Result> results(ThreadCount);
  std::vector<std::thread> threads;
  for (int t = 0; t < ThreadCount; ++t) threads.emplace_back([&p, &results, t] { results[t] = RunOnce(p); });
  for (std::thread& th : threads) th.join();
  for (int t = 0; t < ThreadCount; ++t) ExpectSame(expected, results[t], "thread " + std::to_string(t));
}

}  // namespace
}  // namespace findrect
