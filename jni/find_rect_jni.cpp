// SPDX-License-Identifier: Apache-2.0
// The JNI boundary of com.qorvi.pictra.imgdeform.FindRect, a plain user of
// the public API. Both methods check their arguments before touching an
// array (what the API refuses, in its words, as IllegalArgumentException; the
// Java array lengths, which only this door knows), throw through one helper,
// and leave through one exit path that releases whatever was pinned; no C++
// exception crosses into the VM. Neither pins the pixels: GetLocationIC hands
// the analysis a row reader that copies out the sampled rows only,
// DrawSalRectIC copies in and out the pixels under the border.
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

// The picture as the analysis reads it, straight from the Java array: of row
// r x step only columns 0 .. (workingWidth - 1) x step are copied out of the
// VM, where pinning would copy the whole picture (48 MB for 4032 x 3024 on
// HotSpot) for the few pixels that are read. A failed copy leaves its Java
// exception pending and ends the analysis.
findrect::RowSource JavaArrayRows(JNIEnv* env, jintArray pixels, jint width, jint height,
                                  std::vector<jint>* row) {
  const findrect::WorkingGeometry geometry = findrect::WorkingGeometryFor(width, height);
  const jsize length = static_cast<jsize>((geometry.workingWidth - 1) * geometry.step + 1);
  row->assign(static_cast<size_t>(width), 0);
  findrect::RowSource source;
  source.width = width;
  source.height = height;
  source.format = findrect::PixelFormat::kArgb32;
  source.readRow = [env, pixels, width, length, row](int32_t r, const void** data) {
    // Below width x height, which the caller checked against the array's length.
    const int64_t start = static_cast<int64_t>(r) * width;
    env->GetIntArrayRegion(pixels, static_cast<jsize>(start), length, row->data());
    if (env->ExceptionCheck()) {
      return findrect::Status(findrect::StatusCode::kReadFailed, "the pixel array could not be read");
    }
    *data = row->data();
    return findrect::Status::Ok();
  };
  return source;
}

// The widest row segment copied at once by DrawThroughRegions.
constexpr int64_t kSegmentPixels = 16384;

// Draws the border into the segment [c0, c1) of row r through a copy of that
// segment alone, with the library's own drawing: the rectangle is moved into
// the segment's coordinates, with each edge beyond the segment pulled in to
// two pixels outside it, which leaves the pixels the border covers in the
// segment exactly the same and keeps every value in range.
void DrawSegment(JNIEnv* env, jintArray pixels, jint width, int64_t r, int64_t c0, int64_t c1,
                 const int64_t edges[4], jint* buffer) {
  if (c0 >= c1) return;
  const jsize n = static_cast<jsize>(c1 - c0);
  const jsize start = static_cast<jsize>(r * width + c0);
  env->GetIntArrayRegion(pixels, start, n, buffer);
  const int64_t left = std::max<int64_t>(edges[0] - c0, -2), right = std::min<int64_t>(edges[2] - c0, n + 2);
  const int64_t top = std::max<int64_t>(edges[1] - r, -2), bottom = std::min<int64_t>(edges[3] - r, 3);
  // jint is int32_t: the same object representation as uint32_t.
  findrect::DrawSalientRect(reinterpret_cast<uint32_t*>(buffer), n, 1, static_cast<int32_t>(left),
                            static_cast<int32_t>(top), static_cast<int32_t>(right - left),
                            static_cast<int32_t>(bottom - top));
  env->SetIntArrayRegion(pixels, start, n, buffer);
}

// DrawSalientRect on the Java array, copying in and out only the pixels the
// border covers (its four rows, and two short segments of the rows between)
// instead of the whole picture. The ranges lie inside the checked array and
// the buffer is taken before the first write, so nothing fails half-way.
void DrawThroughRegions(JNIEnv* env, jintArray pixels, jint width, jint height, const jint* rect) {
  const int64_t left = rect[0], top = rect[1];
  const int64_t edges[4] = {left, top, left + rect[2], top + rect[3]};  // right and bottom: one past
  if (rect[2] < 1 || rect[3] < 1) return;
  const int64_t colBegin = std::max<int64_t>(left, 0), colEnd = std::min<int64_t>(edges[2], width);
  const int64_t rowBegin = std::max<int64_t>(top, 0), rowEnd = std::min<int64_t>(edges[3], height);
  if (colBegin >= colEnd || rowBegin >= rowEnd) return;
  std::vector<jint> buffer(static_cast<size_t>(std::min(colEnd - colBegin, kSegmentPixels)));
  for (int64_t r = rowBegin; r < rowEnd; ++r) {
    if (r < top + 2 || r >= edges[3] - 2) {
      for (int64_t c = colBegin; c < colEnd; c += kSegmentPixels) {
        DrawSegment(env, pixels, width, r, c, std::min(c + kSegmentPixels, colEnd), edges, buffer.data());
      }
    } else {
      // The side columns; a rectangle under 4 wide has them overlap, and the
      // second segment then redraws what the first drew, to the same values.
      DrawSegment(env, pixels, width, r, std::max(left, colBegin), std::min(left + 2, colEnd), edges, buffer.data());
      DrawSegment(env, pixels, width, r, std::max(edges[2] - 2, colBegin), std::min(edges[2], colEnd), edges,
                  buffer.data());
    }
  }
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
        status = findrect::LocateCrops(JavaArrayRows(env, pixelArray, width, height, &row),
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
