// SPDX-License-Identifier: Apache-2.0
// The analysis of an encoded picture that keeps only the pixels it reads:
// the road of every door that crops a file without writing its pixels.
#ifndef FINDRECT_IMAGEIO_SAMPLED_ANALYSIS_H
#define FINDRECT_IMAGEIO_SAMPLED_ANALYSIS_H

#include <cstddef>
#include <cstdint>

#include "findrect/analysis.h"
#include "findrect/analysis_context.h"
#include "findrect/hints.h"
#include "findrect/imageio/image_decode.h"
#include "findrect/status.h"

namespace findrect {
namespace imageio {

// Decodes data as DecodeSampledImage does, keeping only the samples of the
// upright picture that WorkingGeometryFor names, and runs the analysis on
// them (Analysis::Run with options, and context when not null): the same crops, focus
// and maps as an analysis of the whole decoded picture. *width and *height
// receive the upright picture's size once it is decoded and stay 0 when it
// is not; a picture that cannot be decoded is kReadFailed with the
// decoder's reason (kOutOfMemory when memory ran out), and otherwise the
// analysis's Status is returned.
Status AnalyseSampledPicture(const uint8_t* data, size_t size, uint64_t maxPixels, const Hints& hints,
                             const AnalysisOptions& options, AnalysisContext* context, Analysis* analysis,
                             int32_t* width, int32_t* height);
// The same, also keeping what extras asks for from the one decoding pass
// (the picture's metadata, a reduced copy for thumbnails).
Status AnalyseSampledPicture(const uint8_t* data, size_t size, uint64_t maxPixels, const Hints& hints,
                             const AnalysisOptions& options, AnalysisContext* context, const SampledExtras& extras,
                             Analysis* analysis, int32_t* width, int32_t* height);

}  // namespace imageio
}  // namespace findrect

#endif  // FINDRECT_IMAGEIO_SAMPLED_ANALYSIS_H
