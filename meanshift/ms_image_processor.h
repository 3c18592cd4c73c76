// SPDX-License-Identifier: Apache-2.0
// msImageProcessor: the mean shift segmenter (filtering, labelling, fusing, pruning).
#ifndef FINDRECT_MEANSHIFT_MS_IMAGE_PROCESSOR_H
#define FINDRECT_MEANSHIFT_MS_IMAGE_PROCESSOR_H

#include <cstdint>
#include <vector>

#include "meanshift/mean_shift.h"
#include "meanshift/simd_level.h"

namespace findrect {

// One record of the region adjacency: in a head, the region's own number (a
// union-find parent during a pass); in a list, a neighbour's number. next is
// an index into linkPool, -1 at the end, so the pool may grow under the lists.
struct RegionLink {
  int32_t region = -1;
  int32_t next = -1;
};

// How LoadImage reads its bytes: 1 is colour (3 bytes, to L*u*v*), anything
// else grey (1 byte, unchanged).
enum ImageType : int32_t { ImageColour = 1 };

struct BucketBuffers;

class msImageProcessor : public MeanShift {
 public:
  msImageProcessor() = default;
  ~msImageProcessor() override;

  // Converts height x width pixels to features and defines them as the
  // lattice; gives the object two uniform subspaces if it has no kernel yet.
  void LoadImage(const uint8_t* data, int32_t imageType, int32_t height, int32_t width);
  // Bytes c0, c1, c2 (taken as R, G, B of BT.709, D65, no gamma) to L*, u*, v*.
  static void PixelToLuv(const uint8_t* pixel, float* out);

  void SetBasinThreshold(float value);
  // Checks the object, filters at speed-up level 0, 1 or 2 into pointModes,
  // copies it to filteredImage and labels it.
  void RunFilter(int32_t sigmaS, int32_t speedUp, float sigmaR);
  void AllocateOutputs();
  void ReleaseOutputs();

  // The three filters run through RunFilter, which checks the object and
  // provides the outputs and the basin tables.
  // Level 0: every point climbs with full-window mean shift steps.
  void FilterPlain(float sigmaS, float sigmaR);
  void ShiftVector(double* shift, const double* point);
  void SearchUniform(double* shift, const double* point);
  void SearchWeighted(double* shift, const double* point);
  // Level 1: bucketed, normalised search; paths stop on a known mode.
  void FilterBasins(float sigmaS, float sigmaR);
  // Level 2: as level 1, and points close to a path in range take its mode.
  void FilterBasinsFast(float sigmaS, float sigmaR);

  // Splits filteredImage into 8-connected regions of equal features.
  void LabelRegions();
  void GrowRegion(int32_t seed, int32_t label);

  // Sorted 4-neighbour region lists from pixelLabel, in time near linear in
  // the number of pixels and pairs whatever the shape of the region graph.
  void BuildAdjacency();
  // Inserts pool record link into the list of head; true (and nothing
  // changed) when the list already holds its region.
  bool InsertNeighbour(int32_t head, int32_t link);
  void ReleaseAdjacency();
  bool RegionsSimilar(int32_t a, int32_t b) const;
  // One fusing pass over the similar neighbouring regions.
  void MergeSimilarRegions();

  // Merges every region below minRegionPixels into its nearest neighbour.
  void AbsorbSmallRegions(int32_t minRegionPixels);
  float RegionDistance(int32_t a, int32_t b) const;

  // Filter, label, fuse and prune with the given parameters.
  void Segment(int32_t sigmaS, int32_t minRegionPixels, int32_t speedUp, float sigmaR);
  // Writes pixelLabel + 1 for every point; regionTotal, or -1 without outputs.
  int32_t CopyLabels(int32_t* labels) const;

  int32_t regionTotal = 0;
  // 64-bit so that W + 1 cannot overflow on the widest lattice accepted.
  int64_t neighbourStep[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  WorkArray<int32_t> growStack;
  WorkArray<float> filteredImage;
  float labelTolerance = 0.1f;
  WorkArray<float> pointModes;
  WorkArray<int32_t> pixelLabel;
  WorkArray<float> regionCentre;
  WorkArray<int32_t> regionSize;
  std::vector<RegionLink> regionLinks;
  int32_t freeLinks = -1;
  std::vector<RegionLink> linkPool;
  // Set by SetBasinThreshold before a level-2 run; the value here only keeps
  // a forgotten call from reading an indeterminate float.
  float basinThreshold = 0.5f;
  // The lanes the level 1 and 2 gathers test candidates with; every level
  // gives identical results.
  SimdLevel simdLevel = BestSimdLevel();
  // Working arrays of the level 1 and 2 filters, kept by the caller between
  // runs (not owned); null: the filter allocates its own for the run.
  BucketBuffers* bucketBuffers = nullptr;
  // Where LoadImage converts the pixels before SetLattice copies them, kept
  // by the caller between runs (not owned); null: a fresh array.
  WorkArray<float>* loadBuffer = nullptr;

 private:
  // Within a Segment run, the new number of every old region after the last
  // ApplyUnions (relabelCount entries, 0 when none), so that the next
  // adjacency comes from the old lists rather than from a scan of the labels.
  std::vector<int32_t> relabel;
  int32_t relabelCount = 0;
  bool trackRelabel = false;
  // Within a Segment run the pixels are renumbered once, at the end: while
  // labelsPending, pixelLabel holds old numbers and labelOf their current ones.
  std::vector<int32_t> labelOf;
  bool labelsPending = false;
  void FlushLabels();

  template <int kLevel, int kDims>
  void FilterBuckets(float sigmaS, float sigmaR);
  bool StartFilter(float sigmaS, float sigmaR);
  int32_t FindRoot(int32_t region);
  void UniteRegions(int32_t a, int32_t b);
  void ApplyUnions(std::vector<float>& sums, std::vector<int32_t>& counts,
                   std::vector<int32_t>& map);
};

}  // namespace findrect

#endif
