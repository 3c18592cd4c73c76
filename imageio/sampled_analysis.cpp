// SPDX-License-Identifier: Apache-2.0
#include "findrect/imageio/sampled_analysis.h"

#include <string>
#include <vector>

#include "findrect/imageio/image_decode.h"
#include "findrect/imageio/sampled_rows.h"
#include "findrect/picture.h"

namespace findrect {
namespace imageio {

Status AnalyseSampledPicture(const uint8_t* data, size_t size, uint64_t maxPixels, const Hints& hints,
                             const AnalysisOptions& options, AnalysisContext* context, Analysis* analysis,
                             int32_t* width, int32_t* height) {
  return AnalyseSampledPicture(data, size, maxPixels, hints, options, context, SampledExtras{}, analysis, width,
                               height);
}

Status AnalyseSampledPicture(const uint8_t* data, size_t size, uint64_t maxPixels, const Hints& hints,
                             const AnalysisOptions& options, AnalysisContext* context, const SampledExtras& extras,
                             Analysis* analysis, int32_t* width, int32_t* height) {
  *width = 0;
  *height = 0;
  const StepChooser chooseStep = [](int32_t w, int32_t h) { return WorkingGeometryFor(w, h).step; };
  SampledImage samples;
  const Status decoded = DecodeSampledImage(data, size, maxPixels, chooseStep, extras, &samples);
  if (!decoded.ok()) {
    return decoded.code() == StatusCode::kOutOfMemory ? decoded : Status(StatusCode::kReadFailed, decoded.message());
  }
  *width = samples.width;
  *height = samples.height;
  std::vector<uint8_t> scratch;
  return Analysis::Run(SampledRows(samples, &scratch), hints, options, analysis, context);
}

}  // namespace imageio
}  // namespace findrect
