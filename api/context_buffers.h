// SPDX-License-Identifier: Apache-2.0
// What an AnalysisContext keeps, and the api layer's one door to the private
// parts of Analysis and AnalysisContext.
#ifndef FINDRECT_API_CONTEXT_BUFFERS_H
#define FINDRECT_API_CONTEXT_BUFFERS_H

#include <cstdint>
#include <memory>
#include <vector>

#include "findrect/analysis.h"
#include "findrect/analysis_context.h"
#include "saliency/saliency_workspace.h"

namespace findrect {

// Every array is written in full before it is read in a call, so what a
// previous call left in it never reaches a result.
struct AnalysisContext::Buffers {
  SaliencyWorkspace saliency;
  std::vector<uint8_t> bgr;  // the sampled working picture
  // The result arrays: lent to the Analysis a call fills, and refilled from
  // the arrays that Analysis held before (or given back by LocateCrops).
  std::vector<uint8_t> planes;
  std::vector<uint8_t> map;
  std::vector<int32_t> labels;
};

class AnalysisBuilder {
 public:
  using Buffers = AnalysisContext::Buffers;

  // The context's buffers, made on first use; null for a null context.
  static Buffers* BuffersOf(AnalysisContext* context) {
    if (context == nullptr) return nullptr;
    if (!context->buffers_) context->buffers_ = std::make_unique<Buffers>();
    return context->buffers_.get();
  }

  // Lends the context's result arrays to a fresh Analysis (whose own are
  // empty), which a call then fills.
  static void Lend(Buffers* buffers, Analysis* fresh) {
    fresh->planes_.swap(buffers->planes);
    fresh->fusedMap_.swap(buffers->map);
    fresh->segmentLabels_.swap(buffers->labels);
  }

  // The context keeps the larger of each of its result arrays and the
  // analysis's: the arrays an Analysis held before Run overwrites it, or
  // those LocateCrops lent to its own Analysis.
  static void Keep(Analysis* analysis, Buffers* buffers) {
    KeepLarger(analysis->planes_, buffers->planes);
    KeepLarger(analysis->fusedMap_, buffers->map);
    KeepLarger(analysis->segmentLabels_, buffers->labels);
  }

 private:
  template <typename T>
  static void KeepLarger(std::vector<T>& given, std::vector<T>& kept) {
    if (given.capacity() > kept.capacity()) given.swap(kept);
  }
};

}  // namespace findrect

#endif
