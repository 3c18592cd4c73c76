// SPDX-License-Identifier: Apache-2.0
#include "findrect/analysis_context.h"

#include <utility>

#include "api/context_buffers.h"

namespace findrect {

// Defaulted here because context_buffers.h completes Buffers, the type that destroying or
// replacing buffers_ needs.
AnalysisContext::AnalysisContext() noexcept = default;
AnalysisContext::~AnalysisContext() = default;
AnalysisContext::AnalysisContext(AnalysisContext&& other) noexcept = default;
AnalysisContext& AnalysisContext::operator=(AnalysisContext&& other) noexcept = default;

// The context stays usable: BuffersOf makes new buffers on the next call.
void AnalysisContext::Release() noexcept { buffers_.reset(); }

}  // namespace findrect
