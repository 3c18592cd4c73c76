// SPDX-License-Identifier: Apache-2.0
// Working buffers an analysis keeps between calls.
//
//   findrect::AnalysisContext context;  // one per thread, kept for its calls
//   for (const findrect::PictureView& view : pictures) {
//     std::vector<findrect::Crop> crops;
//     findrect::Status s = findrect::LocateCrops(view, {{1, 1}}, {}, &crops, &context);
//   }
//
// An analysis needs some megabytes of working arrays (the sampled picture,
// the segmenter's, the saliency levels', the planes and the map). Without a
// context each call allocates them and frees them again, and on most systems
// fresh pages are slow to touch for the first time. With a context the
// arrays stay allocated between calls and are reused, so a second call whose
// working picture is no larger reuses every large array; what it still
// allocates is the segmenter's per-pass bookkeeping, which the allocator
// serves from memory freed a moment before (with glibc such a call touches
// no fresh page at all).
//
// Results never depend on the context: every call gives the same bits with
// a fresh context, a used one, or none, whatever the sizes of earlier calls.
//
// Thread rules: a context serves one call at a time, so keep one per thread
// (two threads must never pass the same context to calls that overlap). An
// Analysis does not refer to the context it was run with once Run has
// returned: it may outlive the context, be read on other threads, and the
// context may serve the next call at once. A context may be moved or
// destroyed between calls; a moved-from context is empty and still usable.
//
// Memory: a context keeps what its largest call needed until Release or its
// destruction; the working picture is at most 500 pixels on its long side,
// so this is bounded (about 22 MB for a 451 x 300 photo, 31 MB for a large
// one, 40 MB for the worst picture known). A thread that analyses
// only now and then may prefer Release after a batch, or no context at all.
#ifndef FINDRECT_ANALYSIS_CONTEXT_H
#define FINDRECT_ANALYSIS_CONTEXT_H

#include <memory>

namespace findrect {

class AnalysisContext {
 public:
  // Allocates nothing: the buffers come with the first call that uses it.
  AnalysisContext() noexcept;
  ~AnalysisContext();
  AnalysisContext(AnalysisContext&& other) noexcept;
  AnalysisContext& operator=(AnalysisContext&& other) noexcept;
  AnalysisContext(const AnalysisContext&) = delete;
  AnalysisContext& operator=(const AnalysisContext&) = delete;

  // Frees every kept buffer; the context stays usable.
  void Release() noexcept;

 private:
  struct Buffers;  // the library's own (api/context_buffers.h)
  std::unique_ptr<Buffers> buffers_;

  friend class AnalysisBuilder;
};

}  // namespace findrect

#endif  // FINDRECT_ANALYSIS_CONTEXT_H
