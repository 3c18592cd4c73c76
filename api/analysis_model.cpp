// SPDX-License-Identifier: Apache-2.0
#include "findrect/analysis_model.h"

#include <string>

namespace findrect {

Status ParseAnalysisModel(std::string_view text, AnalysisModel* model) {
  if (model == nullptr) return Status(StatusCode::kInvalidArgument, "model is null");
  for (AnalysisModel known : {AnalysisModel::kSeed, AnalysisModel::kPhoto}) {
    if (text == AnalysisModelName(known)) {
      *model = known;
      return Status::Ok();
    }
  }
  return Status(StatusCode::kInvalidArgument, "model \"" + std::string(text) + "\": expected seed or photo");
}

const char* AnalysisModelName(AnalysisModel model) {
  switch (model) {
    case AnalysisModel::kSeed: return "seed";
    case AnalysisModel::kPhoto: return "photo";
  }
  return "unknown";
}

}  // namespace findrect
