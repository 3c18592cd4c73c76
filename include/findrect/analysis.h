// SPDX-License-Identifier: Apache-2.0
// One analysis of a picture, then crops of any shape from it.
//
//   findrect::Analysis analysis;
//   findrect::Status s = findrect::Analysis::Run(view, hints, &analysis);
//   findrect::Crop square;
//   if (s.ok()) s = analysis.FindCrop({1, 1}, &square);
//
// The model (analysis_model.h) is chosen in AnalysisOptions; without them
// the analysis runs the seed model:
//   findrect::AnalysisOptions options;
//   options.model = findrect::AnalysisModel::kPhoto;
//   s = findrect::Analysis::Run(view, hints, options, &analysis);
//
// Threads: an Analysis is immutable after Run, so its const methods may run
// on several threads at once; an AnalysisContext (analysis_context.h: working
// arrays kept between calls) serves one call at a time, so keep one per
// thread. The library starts no thread and keeps no global state.
//
// Output: the core's one diagnostic, "some pixel is not segmented!" on
// standard output, is written only if the segmenter broke its own contract
// (never seen). The segmenter's fatal message (a tabulated kernel without a
// table, then exit status 1) cannot be reached from any entry point: every
// one segments with the fixed uniform kernels and none takes kernel settings.
#ifndef FINDRECT_ANALYSIS_H
#define FINDRECT_ANALYSIS_H

#include <cstdint>
#include <vector>

#include "findrect/analysis_context.h"
#include "findrect/analysis_model.h"
#include "findrect/aspect_ratio.h"
#include "findrect/crop_rect.h"
#include "findrect/hints.h"
#include "findrect/picture.h"
#include "findrect/status.h"

namespace findrect {

struct Crop {
  AspectRatio aspect;  // as asked
  CropRect rect{0, 0, 0, 0};  // picture pixels
  bool kept = true;    // false when the keep rectangles could not all be contained
};

// Picture pixels.
struct FocusPoint {
  int32_t x = 0;
  int32_t y = 0;
};

// How an analysis runs, beside the picture and the hints.
struct AnalysisOptions {
  AnalysisModel model = AnalysisModel::kSeed;
};

class Analysis {
 public:
  // Checks the picture (CheckPicture) and the hints (CheckHints, then against
  // the picture), samples the working picture (WorkingGeometryFor), rates it,
  // fuses it with the position prior of the boosts and keeps the fused map,
  // the planes, the segment labels and the focus point. *out is written only
  // on success. kOutOfMemory when working memory runs out. A square picture
  // is analysed too. A picture whose working picture is empty (short side
  // below the step) succeeds with empty maps, RegionCount 0 and the focus at
  // the picture's centre; its crops follow the rule at FindCrop.
  // context (may be null) lends its working arrays to the call, and takes
  // back the arrays *out held before, so a thread that reuses one context
  // and one Analysis reuses every large array from the second call on. The
  // results are the same with any context or none; *out refers to nothing
  // of the context once Run returns.
  static Status Run(const PictureView& picture, const Hints& hints, Analysis* out,
                    AnalysisContext* context = nullptr);
  // The same, reading the picture row by row (see RowSource); a reader's error
  // Status is returned unchanged.
  static Status Run(const RowSource& picture, const Hints& hints, Analysis* out,
                    AnalysisContext* context = nullptr);
  // The same with options (the model); the overloads above run the seed
  // model. kInvalidArgument for a model outside the enum.
  static Status Run(const PictureView& picture, const Hints& hints, const AnalysisOptions& options,
                    Analysis* out, AnalysisContext* context = nullptr);
  static Status Run(const RowSource& picture, const Hints& hints, const AnalysisOptions& options,
                    Analysis* out, AnalysisContext* context = nullptr);

  // The crop of the shape aspect that keeps the most salient content.
  // Size (the one rounding rule):
  // - A ratio equal to the picture's own is the whole picture, with no search.
  // - 1:1 is exactly LocateSquareCrop's crop, bit for bit: the short side
  //   rounded down to a multiple of the step, offset along the long axis a
  //   multiple of the step.
  // - Any other ratio a:b keeps the picture's whole side along one axis (the
  //   width when a:b is wider than the picture, else the height) and the
  //   ratio's size rounded down along the other (floor(width x b / a) or
  //   floor(height x a / b)), so a 4:3 crop of 4032 x 3023 is 4030 x 3023.
  // - A ratio whose crop by these rules would be under one pixel on a side
  //   (1:10000 in a 100 x 100 picture; 1:1 of 2000 x 3, whose short side is
  //   below the step 4) is kInvalidArgument, as is a ratio CheckAspectRatio
  //   refuses.
  // Position: the crop slides along the other axis. On the fused map a
  // window as long as the crop (divided by the step) is scored at every
  // offset with the square search's centre-weighted profile, and the first
  // best offset wins, times the step, clamped so the crop ends inside the
  // picture (the square keeps its own search exactly, which never ranks the
  // window touching the far edge). With keep rectangles, only the positions
  // that contain the most of them compete (also the far-edge positions the
  // search alone never takes); kept says whether that is all of them. With
  // an empty working picture nothing is rated: offset 0, unless a keep
  // rectangle asks for the far edge.
  // kInvalidArgument for a null crop or an Analysis that never ran.
  Status FindCrop(AspectRatio aspect, Crop* crop) const;
  // FindCrop for each ratio, in the order asked; the first refusal is
  // returned and *crops is then left as it was.
  Status FindCrops(const std::vector<AspectRatio>& aspects, std::vector<Crop>* crops) const;

  // The focus point, in picture pixels, for one stored picture serving
  // every shape (CSS object-position): the centre of the saliency mass in
  // the square search's window (the whole map for a square picture), each
  // working pixel standing for the centre of its step x step block, rounded
  // down; the window's centre when it holds no mass, the picture's centre
  // for an empty working picture. Always inside the picture.
  FocusPoint Focus() const;

  AnalysisModel Model() const { return model_; }  // the model it ran
  int32_t Width() const { return width_; }    // the picture's
  int32_t Height() const { return height_; }
  WorkingGeometry Geometry() const { return geometry_; }
  int32_t RegionCount() const { return regionCount_; }            // regions the segmenter found
  const std::vector<uint8_t>& FusedMap() const { return fusedMap_; }  // workingWidth x workingHeight
  const std::vector<uint8_t>& Planes() const { return planes_; }  // 3 x workingWidth x workingHeight
  const std::vector<int32_t>& SegmentLabels() const { return segmentLabels_; }  // 1..RegionCount
  const std::vector<Boost>& IgnoredBoosts() const { return ignoredBoosts_; }    // wholly outside

 private:
  template <typename Picture>
  static Status RunOn(const Picture& picture, const Hints& hints, const AnalysisOptions& options, Analysis* out,
                      AnalysisContext* context);

  bool ran_ = false;
  AnalysisModel model_ = AnalysisModel::kSeed;
  int32_t width_ = 0;
  int32_t height_ = 0;
  WorkingGeometry geometry_;
  int32_t regionCount_ = 0;
  FocusPoint focus_;
  std::vector<uint8_t> fusedMap_;
  std::vector<uint8_t> planes_;
  std::vector<int32_t> segmentLabels_;
  std::vector<Boost> ignoredBoosts_;
  std::vector<CropRect> keep_;  // clipped to the picture

  friend class AnalysisBuilder;
};

// The size FindCrop gives the crop of ratio aspect in a width x height
// picture, known before any analysis (only the crop's position is searched):
// a caller can make ready for the crop's pixels while the picture decodes.
// kInvalidArgument for a side below 1, null outputs, and each ratio FindCrop
// refuses for this picture, in its words.
Status CropSizeFor(int32_t width, int32_t height, AspectRatio aspect, int32_t* cropWidth, int32_t* cropHeight);

// One call for callers who want only rectangles: checks everything Run and
// FindCrop check, skips the analysis (reads no pixel) when every ratio
// equals the picture's own, and otherwise runs it once for all ratios.
// *crops receives one Crop per ratio, in order, only on success. With a
// context (may be null) the working arrays come from it and all go back to
// it, so repeated calls on one context reuse them.
Status LocateCrops(const PictureView& picture, const std::vector<AspectRatio>& aspects, const Hints& hints,
                   std::vector<Crop>* crops, AnalysisContext* context = nullptr);
Status LocateCrops(const RowSource& picture, const std::vector<AspectRatio>& aspects, const Hints& hints,
                   std::vector<Crop>* crops, AnalysisContext* context = nullptr);
// The same with options (the model).
Status LocateCrops(const PictureView& picture, const std::vector<AspectRatio>& aspects, const Hints& hints,
                   const AnalysisOptions& options, std::vector<Crop>* crops, AnalysisContext* context = nullptr);
Status LocateCrops(const RowSource& picture, const std::vector<AspectRatio>& aspects, const Hints& hints,
                   const AnalysisOptions& options, std::vector<Crop>* crops, AnalysisContext* context = nullptr);

}  // namespace findrect

#endif  // FINDRECT_ANALYSIS_H
