// SPDX-License-Identifier: Apache-2.0
// The analysis context of the calling thread, shared by both native classes.
#ifndef FINDRECT_JNI_THREAD_CONTEXT_H
#define FINDRECT_JNI_THREAD_CONTEXT_H

#include "findrect/analysis_context.h"

namespace findrect_jni {

// One context per thread (a thread_local, so the VM's threads never share
// one and a call never waits for another): repeated calls on a thread reuse
// its working arrays instead of faulting in fresh pages. Each thread that has
// analysed keeps what its largest call needed (tens of megabytes at most)
// until it ends; a native call is never re-entered on its own thread, so one
// call at a time holds.
findrect::AnalysisContext& ThreadContext();

}  // namespace findrect_jni

#endif
