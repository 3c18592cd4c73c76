// SPDX-License-Identifier: Apache-2.0
// SegmentImage: the library's fixed-parameter use of the segmenter.
#include "meanshift/segment_image.h"

#include <memory>
#include <utility>

#include "meanshift/ms_image_processor.h"
#include "meanshift/segment_workspace.h"

namespace findrect {

namespace {

// Each call makes a new segmenter, loads the picture into it, segments with the constants below
// and copies the labels out. Given a workspace, a loan first swaps the caller's arrays into the
// segmenter and swaps them back once the labels are copied, so their storage outlives the
// segmenter.
constexpr float kBasinThreshold = 0.5f;
constexpr int32_t kSigmaS = 7;
constexpr float kSigmaR = 6.5f;
constexpr int32_t kMinRegionPixels = 20;
constexpr int32_t kSpeedUp = 2;

// Lends a workspace's arrays to a segmenter for its lifetime: emptied (their
// storage kept) and swapped in, swapped back on every way out.
class WorkspaceLoan {
 public:
  WorkspaceLoan(msImageProcessor& segmenter, SegmentWorkspace& workspace)
      : segmenter_(segmenter), workspace_(workspace) {
    Exchange(true);
    segmenter_.bucketBuffers = &workspace_.buckets;
    segmenter_.loadBuffer = &workspace_.loadBuffer;
  }
  ~WorkspaceLoan() {
    segmenter_.bucketBuffers = nullptr;
    segmenter_.loadBuffer = nullptr;
    Exchange(false);
  }
  WorkspaceLoan(const WorkspaceLoan&) = delete;
  WorkspaceLoan& operator=(const WorkspaceLoan&) = delete;

 private:
  template <typename V>
  static void Swap(V& lent, V& own, bool lending) {
    // Only lending clears: arrays come back still holding this call's values, and the next loan
    // empties them.
    if (lending) lent.clear();
    // A swap undoes itself, so the same list of arrays in Exchange serves both directions.
    lent.swap(own);
  }
  void Exchange(bool lending) {
    SegmentWorkspace& w = workspace_;
    msImageProcessor& s = segmenter_;
    Swap(w.rangeData, s.rangeData, lending);
    Swap(w.pointSuppression, s.pointSuppression, lending);
    Swap(w.pointModes, s.pointModes, lending);
    Swap(w.filteredImage, s.filteredImage, lending);
    Swap(w.regionCentre, s.regionCentre, lending);
    Swap(w.pixelLabel, s.pixelLabel, lending);
    Swap(w.regionSize, s.regionSize, lending);
    Swap(w.growStack, s.growStack, lending);
  }

  msImageProcessor& segmenter_;
  SegmentWorkspace& workspace_;
};

int32_t Run(msImageProcessor& segmenter, const uint8_t* pixels, int32_t width, int32_t height,
            int32_t* labels) {
  // The BgrImage goes in as it is: blue takes red's place in the conversion.
  segmenter.LoadImage(pixels, ImageColour, height, width);
  segmenter.SetBasinThreshold(kBasinThreshold);
  segmenter.Segment(kSigmaS, kMinRegionPixels, kSpeedUp, kSigmaR);
  // The steps above are not checked here; without ready outputs CopyLabels returns -1 and leaves
  // labels unwritten.
  return segmenter.CopyLabels(labels);
}

}  // namespace

int32_t SegmentImage(const uint8_t* pixels, int32_t width, int32_t height, int32_t* labels) {
  return SegmentImage(pixels, width, height, labels, nullptr);
}

int32_t SegmentImage(const uint8_t* pixels, int32_t width, int32_t height, int32_t* labels,
                     SegmentWorkspace* workspace) {
  if (pixels == nullptr || labels == nullptr) return 0;
  auto segmenter = std::make_unique<msImageProcessor>();
  if (workspace == nullptr) return Run(*segmenter, pixels, width, height, labels);
  // Declared after the segmenter, so it is destroyed first: the arrays are back in the workspace,
  // and the borrowed pointers null, before the segmenter's destructor releases what it holds.
  WorkspaceLoan loan(*segmenter, *workspace);
  return Run(*segmenter, pixels, width, height, labels);
}

}  // namespace findrect
