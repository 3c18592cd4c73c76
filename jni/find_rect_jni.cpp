// SPDX-License-Identifier: Apache-2.0
// The JNI boundary of com.qorvi.pictra.imgdeform.FindRect, a plain user of
// the public API. Both methods check their arguments before touching an
// array (what the API refuses, in its words, as IllegalArgumentException; the
// Java array lengths, which only this door knows), throw through one helper,
// and leave through one exit path that releases whatever was pinned; no C++
// exception crosses into the VM. Neither pins the pixels: GetLocationIC hands
// the analysis a row reader that copies out the sampled rows only,
// DrawSalRectIC writes the pixels under the border alone.
#include <jni.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "findrect/findrect.h"
#include "java_exceptions.h"
#include "pixel_array.h"
#include "thread_context.h"

findrect::AnalysisContext& findrect_jni::ThreadContext() {
  thread_local findrect::AnalysisContext context;
  return context;
}

namespace {

using findrect_jni::ExceptionFor;
using findrect_jni::ThrowJava;

// Throws (and returns false) unless both arrays are present, the picture is
// one the API takes, the pixel array holds width x height elements and the
// rectangle array four. Nothing is pinned yet, so nothing needs releasing.
bool CheckArguments(JNIEnv* env, jintArray pixels, jint width, jint height, jintArray rect) {
  if (pixels != nullptr && rect == nullptr) {
    ThrowJava(env, "java/lang/NullPointerException", "rect is null");
    return false;
  }
  if (!findrect_jni::CheckPixelArray(env, pixels, width, height)) return false;
  const jsize rectCount = env->GetArrayLength(rect);
  if (rectCount < 4) {
    char message[80];
    std::snprintf(message, sizeof message, "rect has %d elements, needs at least 4", static_cast<int>(rectCount));
    ThrowJava(env, "java/lang/IllegalArgumentException", message);
    return false;
  }
  return true;
}

// The widest row segment written at once by DrawThroughRegions.
constexpr int64_t kSegmentPixels = 16384;

// DrawSalientRect on the Java array: the library's runs of border pixels
// (ForEachBorderSpan) are written from a buffer of the border's colour, so
// only the pixels the border covers cross the boundary and none is read. The
// runs lie inside the checked array and the buffer is taken before the first
// write, so nothing fails half-way.
void DrawThroughRegions(JNIEnv* env, jintArray pixels, jint width, jint height, const jint* rect) {
  // jint is int32_t: the same object representation as uint32_t.
  const std::vector<jint> colour(static_cast<size_t>(std::min<int64_t>(width, kSegmentPixels)),
                                 static_cast<jint>(findrect::BorderColour));
  findrect::ForEachBorderSpan(width, height, findrect::CropRect{rect[0], rect[1], rect[2], rect[3]},
                              [&](const findrect::BorderSpan& span) {
                                const int64_t start = int64_t{span.row} * width;
                                for (int64_t c = span.begin; c < span.end; c += kSegmentPixels) {
                                  const int64_t n = std::min<int64_t>(kSegmentPixels, span.end - c);
                                  env->SetIntArrayRegion(pixels, static_cast<jsize>(start + c),
                                                         static_cast<jsize>(n), colour.data());
                                }
                              });
}

enum class Operation { Locate, Draw };

// Pins the rectangle, runs the operation (both read the pixels through
// regions, never pinning them), and releases the rectangle. On any failure
// the rectangle is released with JNI_ABORT and the Java arrays stay as they
// were.
void RunPinned(JNIEnv* env, jintArray pixelArray, jint width, jint height, jintArray rectArray,
               Operation operation) {
  try {
    if (!CheckArguments(env, pixelArray, width, height, rectArray)) return;
  } catch (const std::bad_alloc&) {  // composing a refusal's message
    ThrowJava(env, "java/lang/OutOfMemoryError", "not enough native memory to check the arguments");
    return;
  }

  jint* rect = env->GetIntArrayElements(rectArray, nullptr);
  bool ok = rect != nullptr;
  if (!ok && !env->ExceptionCheck()) {
    ThrowJava(env, "java/lang/OutOfMemoryError", "cannot pin the Java arrays");
  }
  if (ok) {
    try {
      findrect::Status status;
      if (operation == Operation::Locate) {
        std::vector<jint> row;
        std::vector<findrect::Crop> crops;
        status = findrect::LocateCrops(findrect_jni::JavaArrayRows(env, pixelArray, width, height, &row),
                                       {findrect::AspectRatio{1, 1}}, findrect::Hints{}, &crops,
                                       &findrect_jni::ThreadContext());
        // The sizes were checked above, so the one refusal left is a short
        // side below the step (no square): GetLocationIC's empty rectangle.
        if (status.code() == findrect::StatusCode::kInvalidArgument) {
          crops.assign(1, findrect::Crop{});
          status = findrect::Status::Ok();
        }
        if (status.ok()) {
          const findrect::CropRect crop = crops[0].rect;
          rect[0] = crop.x;
          rect[1] = crop.y;
          rect[2] = crop.width;
          rect[3] = crop.height;
        }
      } else {
        DrawThroughRegions(env, pixelArray, width, height, rect);
        if (env->ExceptionCheck()) {
          status = findrect::Status(findrect::StatusCode::kReadFailed, "the pixel array could not be read");
        }
      }
      ok = status.ok();
      // A failed read left its own exception pending, and the rectangle unwritten.
      if (!ok) ThrowJava(env, ExceptionFor(status.code()), status.message().c_str());
    } catch (const std::bad_alloc&) {
      ok = false;
      ThrowJava(env, "java/lang/OutOfMemoryError", "not enough native memory to find the crop");
    } catch (...) {
      ok = false;
      ThrowJava(env, "java/lang/RuntimeException", "native failure in FindRect");
    }
  }
  if (rect != nullptr) env->ReleaseIntArrayElements(rectArray, rect, ok ? 0 : JNI_ABORT);
}

}  // namespace

extern "C" {

JNIEXPORT void JNICALL Java_com_qorvi_pictra_imgdeform_FindRect_GetLocationIC(
    JNIEnv* env, jobject /*receiver*/, jintArray pixels, jint width, jint height, jintArray rect) {
  RunPinned(env, pixels, width, height, rect, Operation::Locate);
}

JNIEXPORT void JNICALL Java_com_qorvi_pictra_imgdeform_FindRect_DrawSalRectIC(
    JNIEnv* env, jobject /*receiver*/, jintArray pixels, jint width, jint height, jintArray rect) {
  RunPinned(env, pixels, width, height, rect, Operation::Draw);
}

}  // extern "C"
