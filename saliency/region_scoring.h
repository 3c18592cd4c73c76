// SPDX-License-Identifier: Apache-2.0
// Saliency scores of the regions of one level: ScoreRegions and its steps.
#ifndef FINDRECT_SALIENCY_REGION_SCORING_H
#define FINDRECT_SALIENCY_REGION_SCORING_H

#include <cstdint>

#include "meanshift/simd_level.h"
#include "saliency/colour_features.h"
#include "saliency/region_stats.h"

namespace findrect {

// Scores every region of labels (width x height, labels 1..regionCount) in
// 0..1: N(N(contrast) x centre weight), N the min-max normalisation over the
// regions with pixels. Refills records from the map first. Regions without
// pixels get 0. Nothing when an array is null.
void ScoreRegions(double* scores, const ColourFeature* features, const int32_t* labels,
                  int32_t width, int32_t height, RegionStats* records, int32_t regionCount,
                  int32_t windowSide);

// ScoreRegions with the centre Gaussians of ComputeCentreGaussians supplied
// by the caller, who computes them once for the three levels; recordsFresh
// says that records already hold what ClearRegionStats and
// AccumulateRegionStats would put there for labels, so the refill is skipped.
void ScoreRegions(double* scores, const ColourFeature* features, const int32_t* labels,
                  int32_t width, int32_t height, RegionStats* records, int32_t regionCount,
                  int32_t windowSide, const double* gaussians, bool recordsFresh);

// For every region with pixels: the sum over every other region with pixels
// of exp(-d^2 / (0.04 x windowSide)) x its pixel count x the distance of the
// mean features, d the distance of the centroids; 0 for regions without
// pixels. Nothing when an array is null or regionCount <= 0.
void ComputeRegionContrast(const RegionStats* records, int32_t regionCount, double* contrast,
                           int32_t windowSide);

// The same with the lanes of level (the scalar path where level cannot run
// here); every level gives identical bits.
void ComputeRegionContrast(const RegionStats* records, int32_t regionCount, double* contrast,
                           int32_t windowSide, SimdLevel level);

// For every region with pixels: the mean over its pixels of
// exp(-9 x ((x / width - 0.5)^2 + (y / height - 0.5)^2)); 0 for the others.
// Nothing when an array is null.
void ComputeCentreWeights(const int32_t* labels, int32_t width, int32_t height,
                          const RegionStats* records, double* weights, int32_t regionCount);

// The same from the pixels' Gaussians (ComputeCentreGaussians), added in
// the same pixel order.
void ComputeCentreWeights(const int32_t* labels, int32_t width, int32_t height,
                          const RegionStats* records, double* weights, int32_t regionCount,
                          const double* gaussians);

// Every pixel's exp(-9 x ((x / width - 0.5)^2 + (y / height - 0.5)^2)), row
// by row (width x height entries): it depends on the position only, so one
// table serves every level. Nothing when gaussians is null or a size <= 0.
void ComputeCentreGaussians(int32_t width, int32_t height, double* gaussians);

// Min-max normalises the scores of the regions with pixels onto 0..1, or sets
// them all to 0 when they are all equal; other scores are left alone.
void NormaliseRegionScores(double* scores, const RegionStats* records, int32_t regionCount);

}  // namespace findrect

#endif
