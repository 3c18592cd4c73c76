// SPDX-License-Identifier: Apache-2.0
#include "saliency/saliency_planes.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <vector>

#include "meanshift/segment_image.h"
#include "meanshift/segment_workspace.h"
#include "saliency/colour_features.h"
#include "saliency/photo_scoring.h"
#include "saliency/region_merging.h"
#include "saliency/region_scoring.h"
#include "saliency/region_stats.h"
#include "saliency/saliency_levels.h"
#include "saliency/saliency_workspace.h"

namespace findrect {

namespace {

// The segmenter promises labels 1..regionCount; one scan here lets every
// later per-region index go unchecked.
bool LabelsInRange(const int32_t* labels, std::size_t count, int32_t regionCount) {
  for (std::size_t p = 0; p < count; ++p) {
    if (labels[p] < 1 || labels[p] > regionCount) return false;
  }
  return true;
}

}  // namespace

void QuantiseRegionScores(const double* scores, const uint8_t* alive, int32_t regionCount,
                          uint8_t* bytes) {
  if (regionCount <= 0 || scores == nullptr || alive == nullptr || bytes == nullptr) return;
  double smallest = 1e20;
  double largest = 0.0;
  for (int32_t r = 0; r < regionCount; ++r) {
    if (alive[r] == 0) continue;
    if (scores[r] < smallest) smallest = scores[r];
    if (scores[r] > largest) largest = scores[r];
  }
  for (int32_t r = 0; r < regionCount; ++r) {
    if (alive[r] == 0) continue;
    if (largest == smallest) {
      bytes[r] = 0;
      continue;
    }
    const double q = (scores[r] - smallest) * 255.0 / (largest - smallest);
    if (q > 255.0) {
      bytes[r] = 255;
    } else if (q >= 0.0) {
      bytes[r] = static_cast<uint8_t>(static_cast<int32_t>(q));
    } else {
      bytes[r] = 0;
    }
  }
}

void PaintSaliencyPlane(uint8_t* plane, const int32_t* labels, const uint8_t* alive,
                        int32_t width, int32_t height, const uint8_t* bytes) {
  if (plane == nullptr || labels == nullptr || alive == nullptr || bytes == nullptr ||
      width <= 0 || height <= 0) {
    return;
  }
  const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  for (std::size_t p = 0; p < count;) {
    // Run by run of equal labels; a dead region still reports every pixel.
    const int32_t v = labels[p];
    const std::size_t start = p;
    while (p < count && labels[p] == v) ++p;
    if (alive[v - 1] != 0) {
      std::memset(plane + start, bytes[v - 1], p - start);
    } else {
      for (std::size_t k = start; k < p; ++k) std::fputs("some pixel is not segmented!\n", stdout);
    }
  }
}

void BuildSaliencyLevels(const ColourFeature* features, int32_t* labels, int32_t width,
                         int32_t height, int32_t regionCount, uint8_t* planes) {
  std::vector<double> gaussians;
  BuildSaliencyLevels(features, labels, width, height, regionCount, planes, gaussians);
}

void BuildSaliencyLevels(const ColourFeature* features, int32_t* labels, int32_t width,
                         int32_t height, int32_t regionCount, uint8_t* planes,
                         std::vector<double>& gaussians) {
  BuildSaliencyLevels(features, labels, width, height, regionCount, planes, gaussians, AnalysisModel::kSeed);
}

void BuildSaliencyLevels(const ColourFeature* features, int32_t* labels, int32_t width,
                         int32_t height, int32_t regionCount, uint8_t* planes,
                         std::vector<double>& gaussians, AnalysisModel model) {
  if (features == nullptr || labels == nullptr || planes == nullptr || width <= 0 ||
      height <= 0) {
    return;
  }
  const std::size_t n = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  if (regionCount < 1 || !LabelsInRange(labels, n, regionCount)) {
    std::memset(planes, 0, 3 * n);
    return;
  }
  const std::size_t count = static_cast<std::size_t>(regionCount);
  std::vector<RegionStats> records(count, RegionStats{});
  std::vector<uint8_t> regionAlive(3 * count, 0);
  std::vector<double> regionScore(3 * count, 0.0);
  std::vector<uint8_t> regionByte(3 * count, 0);
  NeighbourMatrix matrix(regionCount);
  const bool photo = model == AnalysisModel::kPhoto;
  std::vector<float> sharpness;
  std::vector<double> photoWeights;
  if (!photo) {
    gaussians.resize(n);
    ComputeCentreGaussians(width, height, gaussians.data());
  } else {
    sharpness.resize(n);
    ComputeSharpness(features, width, height, sharpness.data());
    photoWeights.resize(count);
  }

  for (std::size_t level = 0; level < 3; ++level) {
    int32_t* map = labels + level * n;
    if (level > 0) std::memcpy(map, map - n, n * sizeof(int32_t));
    const int32_t windowSide = LevelWindows[level];
    // The scoring of the level before refilled the records from the map
    // this level starts as a copy of; and the records of a level without
    // merges are the refill of its unchanged map.
    // Likewise the neighbour marks: the matrix leaves each consolidation
    // holding the marks of the map the next level copies.
    const bool merged = ConsolidateRegions(records.data(), features, map, width, height,
                                           regionCount, windowSide, level > 0, matrix, level > 0);
    uint8_t* alive = regionAlive.data() + level * count;
    for (std::size_t r = 0; r < count; ++r) alive[r] = records[r].pixelCount != 0 ? 1 : 0;
    if (photo) {
      // A level that merged nothing has the label map, and so the weights, of the level before.
      ScorePhotoRegions(regionScore.data() + level * count, features, sharpness.data(), map, width, height,
                        records.data(), regionCount, windowSide, !merged, photoWeights.data(),
                        level > 0 && !merged);
    } else {
      ScoreRegions(regionScore.data() + level * count, features, map, width, height, records.data(),
                   regionCount, windowSide, gaussians.data(), !merged);
    }
  }
  for (std::size_t level = 0; level < 3; ++level) {
    QuantiseRegionScores(regionScore.data() + level * count, regionAlive.data() + level * count,
                         regionCount, regionByte.data() + level * count);
    PaintSaliencyPlane(planes + level * n, labels + level * n, regionAlive.data() + level * count,
                       width, height, regionByte.data() + level * count);
  }
}

namespace {

// The segmenter's arrays come from segment when given; without, they are
// its own and freed before the levels are built, as the peak bounds assume.
int32_t SaliencyPlanes(const uint8_t* pixels, int32_t width, int32_t height, uint8_t* planes,
                       int32_t* segmentLabels, SaliencyWorkspace& w, SegmentWorkspace* segment,
                       AnalysisModel model) {
  if (pixels == nullptr || planes == nullptr || width <= 0 || height <= 0) return 0;
  const std::size_t n = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  // Every feature is written below; the labels start at 0 as before, since
  // a refused size leaves them unwritten.
  w.features.resize(n);
  w.labels.assign(3 * n, 0);
  ComputeColourFeatures(pixels, width, height, 3, w.features.data());
  const int32_t regionCount = SegmentImage(pixels, width, height, w.labels.data(), segment);
  if (segmentLabels != nullptr) std::memcpy(segmentLabels, w.labels.data(), n * sizeof(int32_t));
  BuildSaliencyLevels(w.features.data(), w.labels.data(), width, height, regionCount, planes,
                      w.gaussians, model);
  return regionCount;
}

}  // namespace

int32_t ComputeSaliencyPlanesTraced(const uint8_t* pixels, int32_t width, int32_t height,
                                    uint8_t* planes, int32_t* segmentLabels) {
  return ComputeSaliencyPlanesTraced(pixels, width, height, planes, segmentLabels, nullptr,
                                     AnalysisModel::kSeed);
}

int32_t ComputeSaliencyPlanesTraced(const uint8_t* pixels, int32_t width, int32_t height,
                                    uint8_t* planes, int32_t* segmentLabels,
                                    SaliencyWorkspace* workspace) {
  return ComputeSaliencyPlanesTraced(pixels, width, height, planes, segmentLabels, workspace,
                                     AnalysisModel::kSeed);
}

int32_t ComputeSaliencyPlanesTraced(const uint8_t* pixels, int32_t width, int32_t height,
                                    uint8_t* planes, int32_t* segmentLabels,
                                    SaliencyWorkspace* workspace, AnalysisModel model) {
  if (workspace == nullptr) {
    SaliencyWorkspace fresh;
    return SaliencyPlanes(pixels, width, height, planes, segmentLabels, fresh, nullptr, model);
  }
  return SaliencyPlanes(pixels, width, height, planes, segmentLabels, *workspace, &workspace->segment, model);
}

void ComputeSaliencyPlanes(const uint8_t* pixels, int32_t width, int32_t height,
                           uint8_t* planes) {
  ComputeSaliencyPlanesTraced(pixels, width, height, planes, nullptr);
}

}  // namespace findrect
