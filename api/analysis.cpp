// SPDX-License-Identifier: Apache-2.0
#include "findrect/analysis.h"

#include <cstddef>
#include <exception>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>

#include "api/context_buffers.h"
#include "api/hints_check.h"
#include "api/working_picture.h"
#include "crop/crop_search.h"
#include "api/picture_sides.h"
#include "crop/crop_shape.h"
#include "crop/saliency_fusion.h"
#include "saliency/saliency_planes.h"

namespace findrect {
namespace {

bool IsOwnRatio(AspectRatio aspect, int32_t width, int32_t height) {
  return static_cast<int64_t>(width) * aspect.height == static_cast<int64_t>(height) * aspect.width;
}

// CheckAspectRatio, and a crop of at least one pixel a side by the one
// rounding rule the search uses (CropShapeFor): the square's side is the
// short side rounded down to the step, so 1:1 of 2000 x 3 (step 4) is refused
// like 10000:1 of 100 x 100.
Status CheckCropShape(AspectRatio aspect, int32_t width, int32_t height) {
  Status status = CheckAspectRatio(aspect);
  if (!status.ok()) return status;
  const CropShape shape =
      CropShapeFor(width, height, WorkingGeometryFor(width, height).shift, aspect.width, aspect.height);
  if (shape.width >= 1 && shape.height >= 1) return Status::Ok();
  const bool wider = int64_t{width} * aspect.height >= int64_t{height} * aspect.width;
  std::string why = std::string("leaves a crop under one pixel ") + (wider ? "wide" : "high");
  if (aspect.width == aspect.height) {
    why = "leaves no square: the short side is below the reduction step " +
          std::to_string(WorkingGeometryFor(width, height).step);
  }
  return Status(StatusCode::kInvalidArgument, "aspect ratio \"" + FormatAspectRatio(aspect) + "\" " + why +
                                                  " in the " + std::to_string(width) + "x" +
                                                  std::to_string(height) + " picture");
}

// A value cast into the enum from outside its names.
Status CheckModel(AnalysisModel model) {
  if (model == AnalysisModel::kSeed || model == AnalysisModel::kPhoto) return Status::Ok();
  return Status(StatusCode::kInvalidArgument,
                "model " + std::to_string(static_cast<int32_t>(model)) + ": expected seed or photo");
}

// Turns the exceptions the pipeline can raise into a Status: the library
// allocates with the throwing allocator and nothing else throws.
template <typename Body>
Status Guarded(Body body) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return Status(StatusCode::kOutOfMemory, "not enough memory for the analysis");
  } catch (const std::length_error&) {
    return Status(StatusCode::kOutOfMemory, "not enough memory for the analysis");
  } catch (const std::exception& e) {
    return Status(StatusCode::kInternal, std::string("internal failure: ") + e.what());
  }
}

}  // namespace

template <typename Picture>
Status Analysis::RunOn(const Picture& picture, const Hints& hints, const AnalysisOptions& options, Analysis* out,
                       AnalysisContext* context) {
  if (out == nullptr) return Status(StatusCode::kInvalidArgument, "out is null");
  Status status = CheckModel(options.model);
  if (!status.ok()) return status;
  status = CheckPicture(picture);
  if (!status.ok()) return status;
  const WorkingGeometry geometry = WorkingGeometryFor(picture.width, picture.height);
  PlacedHints placed;
  status = PlaceHints(hints, picture.width, picture.height, geometry, &placed);
  if (!status.ok()) return status;

  AnalysisBuilder::Buffers* buffers = AnalysisBuilder::BuffersOf(context);
  Analysis result;
  result.ran_ = true;
  result.model_ = options.model;
  result.width_ = picture.width;
  result.height_ = picture.height;
  result.geometry_ = geometry;
  result.ignoredBoosts_ = std::move(placed.ignoredBoosts);
  result.keep_ = std::move(placed.keep);
  const int32_t w = geometry.workingWidth;
  const int32_t h = geometry.workingHeight;
  const size_t n = static_cast<size_t>(w) * static_cast<size_t>(h);
  // A short side below the step leaves no pixel to rate (2000 x 3 reduces to
  // 500 x 0): no saliency stage, empty maps.
  if (n > 0) {
    // The result fills the context's arrays; resizing them keeps their pages.
    if (buffers != nullptr) AnalysisBuilder::Lend(buffers, &result);
    std::vector<uint8_t> ownBgr;
    std::vector<uint8_t>& bgr = buffers != nullptr ? buffers->bgr : ownBgr;
    result.planes_.resize(3 * n);
    result.fusedMap_.resize(n);
    bgr.resize(3 * n);
    status = SampleWorkingPicture(picture, geometry, bgr.data());
    if (!status.ok()) {
      if (buffers != nullptr) AnalysisBuilder::Keep(&result, buffers);
      return status;
    }
    result.segmentLabels_.resize(n);
    result.regionCount_ = ComputeSaliencyPlanesTraced(bgr.data(), w, h, result.planes_.data(),
                                                      result.segmentLabels_.data(),
                                                      buffers != nullptr ? &buffers->saliency : nullptr,
                                                      options.model);
    std::vector<uint8_t>().swap(ownBgr);
    uint8_t* map = result.fusedMap_.data();
    ComputePositionPrior(map, w, h, placed.workingBoosts);
    // The map is the prior and then, in place, the fused map.
    if (options.model == AnalysisModel::kPhoto) {
      FusePhotoSaliency(result.planes_.data(), map, w, h, map);
    } else {
      FuseSaliency(result.planes_.data(), map, w, h, map);
    }
  }
  result.focus_ = ComputeFocusPoint(result.fusedMap_.data(), w, h, geometry.shift, picture.width,
                                    picture.height, options.model);
  // What *out held is what the next call on the context fills.
  if (buffers != nullptr) AnalysisBuilder::Keep(out, buffers);
  *out = std::move(result);
  return Status::Ok();
}

Status Analysis::Run(const PictureView& picture, const Hints& hints, Analysis* out, AnalysisContext* context) {
  return Guarded([&] { return RunOn(picture, hints, AnalysisOptions{}, out, context); });
}

Status Analysis::Run(const RowSource& picture, const Hints& hints, Analysis* out, AnalysisContext* context) {
  return Guarded([&] { return RunOn(picture, hints, AnalysisOptions{}, out, context); });
}

Status Analysis::Run(const PictureView& picture, const Hints& hints, const AnalysisOptions& options, Analysis* out,
                     AnalysisContext* context) {
  return Guarded([&] { return RunOn(picture, hints, options, out, context); });
}

Status Analysis::Run(const RowSource& picture, const Hints& hints, const AnalysisOptions& options, Analysis* out,
                     AnalysisContext* context) {
  return Guarded([&] { return RunOn(picture, hints, options, out, context); });
}

Status CropSizeFor(int32_t width, int32_t height, AspectRatio aspect, int32_t* cropWidth, int32_t* cropHeight) {
  if (cropWidth == nullptr || cropHeight == nullptr) return Status(StatusCode::kInvalidArgument, "size is null");
  Status status = CheckPictureSides(width, height);
  if (!status.ok()) return status;
  status = CheckCropShape(aspect, width, height);
  if (!status.ok()) return status;
  const CropShape shape =
      CropShapeFor(width, height, WorkingGeometryFor(width, height).shift, aspect.width, aspect.height);
  *cropWidth = shape.width;
  *cropHeight = shape.height;
  return Status::Ok();
}

Status Analysis::FindCrop(AspectRatio aspect, Crop* crop) const {
  if (crop == nullptr) return Status(StatusCode::kInvalidArgument, "crop is null");
  if (!ran_) return Status(StatusCode::kInvalidArgument, "the analysis has not run");
  Status status = CheckCropShape(aspect, width_, height_);
  if (!status.ok()) return status;
  return Guarded([&] {
    *crop = SearchCrop(fusedMap_.empty() ? nullptr : fusedMap_.data(), geometry_.workingWidth,
                       geometry_.workingHeight, geometry_.shift, width_, height_, aspect, keep_, model_);
    return Status::Ok();
  });
}

Status Analysis::FindCrops(const std::vector<AspectRatio>& aspects, std::vector<Crop>* crops) const {
  if (crops == nullptr) return Status(StatusCode::kInvalidArgument, "crops is null");
  std::vector<Crop> found(aspects.size());
  for (size_t i = 0; i < aspects.size(); ++i) {
    Status status = FindCrop(aspects[i], &found[i]);
    if (!status.ok()) return status;
  }
  *crops = std::move(found);
  return Status::Ok();
}

FocusPoint Analysis::Focus() const { return focus_; }

namespace {

template <typename Picture>
Status LocateCropsOf(const Picture& picture, const std::vector<AspectRatio>& aspects, const Hints& hints,
                     const AnalysisOptions& options, std::vector<Crop>* crops, AnalysisContext* context) {
  if (crops == nullptr) return Status(StatusCode::kInvalidArgument, "crops is null");
  Status status = CheckModel(options.model);
  if (!status.ok()) return status;
  status = CheckPicture(picture);
  if (!status.ok()) return status;
  bool search = false;
  for (const AspectRatio& aspect : aspects) {
    status = CheckCropShape(aspect, picture.width, picture.height);
    if (!status.ok()) return status;
    search = search || !IsOwnRatio(aspect, picture.width, picture.height);
  }
  if (search) {
    Analysis analysis;
    status = Analysis::Run(picture, hints, options, &analysis, context);
    if (!status.ok()) return status;
    status = analysis.FindCrops(aspects, crops);
    // The crops are out: the context takes its arrays back for the next call.
    if (context != nullptr) AnalysisBuilder::Keep(&analysis, AnalysisBuilder::BuffersOf(context));
    return status;
  }
  // Every ratio is the picture's own: the whole picture, without reading a
  // pixel; the hints are still checked, so they refuse what Run refuses.
  PlacedHints placed;
  status = PlaceHints(hints, picture.width, picture.height, WorkingGeometryFor(picture.width, picture.height),
                      &placed);
  if (!status.ok()) return status;
  std::vector<Crop> found;
  for (const AspectRatio& aspect : aspects) {
    found.push_back(Crop{aspect, CropRect{0, 0, picture.width, picture.height}, true});
  }
  *crops = std::move(found);
  return Status::Ok();
}

}  // namespace

Status LocateCrops(const PictureView& picture, const std::vector<AspectRatio>& aspects, const Hints& hints,
                   std::vector<Crop>* crops, AnalysisContext* context) {
  return Guarded([&] { return LocateCropsOf(picture, aspects, hints, AnalysisOptions{}, crops, context); });
}

Status LocateCrops(const RowSource& picture, const std::vector<AspectRatio>& aspects, const Hints& hints,
                   std::vector<Crop>* crops, AnalysisContext* context) {
  return Guarded([&] { return LocateCropsOf(picture, aspects, hints, AnalysisOptions{}, crops, context); });
}

Status LocateCrops(const PictureView& picture, const std::vector<AspectRatio>& aspects, const Hints& hints,
                   const AnalysisOptions& options, std::vector<Crop>* crops, AnalysisContext* context) {
  return Guarded([&] { return LocateCropsOf(picture, aspects, hints, options, crops, context); });
}

Status LocateCrops(const RowSource& picture, const std::vector<AspectRatio>& aspects, const Hints& hints,
                   const AnalysisOptions& options, std::vector<Crop>* crops, AnalysisContext* context) {
  return Guarded([&] { return LocateCropsOf(picture, aspects, hints, options, crops, context); });
}

}  // namespace findrect
