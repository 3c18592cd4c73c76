// SPDX-License-Identifier: Apache-2.0
// The models of the analysis, and their one parser.
#ifndef FINDRECT_ANALYSIS_MODEL_H
#define FINDRECT_ANALYSIS_MODEL_H

#include <cstdint>
#include <string_view>

#include "findrect/status.h"

namespace findrect {

// How the saliency of a picture is rated. Both models segment the same way,
// fuse the same position prior (boosts) and search the same windows (keep
// rectangles); they differ in how a region is scored.
enum class AnalysisModel : int32_t {
  // The first model, frozen: every crop, map and label it gives stays the
  // same, bit for bit. GetLocationIC, DrawSalRectIC and LocateSquareCrop
  // always run it.
  kSeed = 0,
  // Tuned on photographs: a region's score is not held down by its distance
  // from the picture's centre, so a subject near an edge keeps its weight;
  // what touches the picture's border counts as ground. See docs/quality.md.
  kPhoto = 1,
};

// The model the findrect tool, the Python and npm packages, the page and
// CropFinder run when the caller names none: it keeps more of the subject on
// photographs (docs/quality.md). AnalysisOptions, and so Analysis::Run and
// LocateCrops, keep kSeed unless told otherwise, so a C++ caller's crops do
// not change under it.
constexpr AnalysisModel DefaultModel = AnalysisModel::kPhoto;

// "seed" or "photo" (exactly, lower case). Writes *model only on success; a
// null model is refused. The refusal: "model \"best\": expected seed or photo".
Status ParseAnalysisModel(std::string_view text, AnalysisModel* model);

// "seed" or "photo"; "unknown" for a value outside the enum.
const char* AnalysisModelName(AnalysisModel model);

}  // namespace findrect

#endif  // FINDRECT_ANALYSIS_MODEL_H
