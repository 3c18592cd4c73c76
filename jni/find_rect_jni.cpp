// SPDX-License-Identifier: Apache-2.0
// The JNI boundary of com.qorvi.pictra.imgdeform.FindRect, a plain user of
// the public API. Both methods check their arguments before touching an
// array (what the API refuses, in its words, as IllegalArgumentException; the
// Java array lengths, which only this door knows), throw through one helper,
// and leave through one exit path that releases whatever was pinned; no C++
// exception crosses into the VM. GetLocationIC never pins the pixels: it
// hands the analysis a row reader that copies out the sampled rows only.
#include <jni.h>

#include <cstdint>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "findrect/findrect.h"

namespace {

void ThrowJava(JNIEnv* env, const char* className, const char* message) {
  if (env->ExceptionCheck()) return;  // keep the first failure
  jclass type = env->FindClass(className);
  if (type == nullptr) return;  // FindClass left its own exception pending
  env->ThrowNew(type, message);
  env->DeleteLocalRef(type);
}

// Throws (and returns false) unless both arrays are present, the picture is at
// least 1 x 1, the pixel array holds width x height elements and the rectangle
// array four. Nothing is pinned yet, so nothing needs releasing.
bool CheckArguments(JNIEnv* env, jintArray pixels, jint width, jint height, jintArray rect) {
  char message[160];
  if (pixels == nullptr) {
    ThrowJava(env, "java/lang/NullPointerException", "pixels is null");
    return false;
  }
  if (rect == nullptr) {
    ThrowJava(env, "java/lang/NullPointerException", "rect is null");
    return false;
  }
  // The library's own rule for the picture's size, in its words.
  findrect::RowSource size;
  size.width = width;
  size.height = height;
  size.readRow = [](int32_t, const void**) { return findrect::Status::Ok(); };
  const findrect::Status sizeStatus = findrect::CheckPicture(size);
  if (!sizeStatus.ok()) {
    ThrowJava(env, "java/lang/IllegalArgumentException", sizeStatus.message().c_str());
    return false;
  }
  const jsize pixelCount = env->GetArrayLength(pixels);
  const int64_t needed = static_cast<int64_t>(width) * static_cast<int64_t>(height);
  if (pixelCount < needed) {
    std::snprintf(message, sizeof message,
                  "pixels has %d elements, fewer than width x height = %d x %d = %lld",
                  static_cast<int>(pixelCount), static_cast<int>(width), static_cast<int>(height),
                  static_cast<long long>(needed));
    ThrowJava(env, "java/lang/IllegalArgumentException", message);
    return false;
  }
  const jsize rectCount = env->GetArrayLength(rect);
  if (rectCount < 4) {
    std::snprintf(message, sizeof message, "rect has %d elements, needs at least 4",
                  static_cast<int>(rectCount));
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

// The Java idiom of each refusal.
const char* ExceptionFor(findrect::StatusCode code) {
  switch (code) {
    case findrect::StatusCode::kInvalidArgument:
      return "java/lang/IllegalArgumentException";
    case findrect::StatusCode::kOutOfMemory:
      return "java/lang/OutOfMemoryError";
    default:
      return "java/lang/RuntimeException";
  }
}

enum class Operation { Locate, Draw };

// Pins what the operation needs (Draw: the pixels, then the rectangle;
// Locate: the rectangle only, the pixels are read row by row), runs it, and
// releases the rectangle, then the pixels. On any failure everything pinned is
// released with JNI_ABORT and the Java arrays stay as they were.
void RunPinned(JNIEnv* env, jintArray pixelArray, jint width, jint height, jintArray rectArray,
               Operation operation) {
  try {
    if (!CheckArguments(env, pixelArray, width, height, rectArray)) return;
  } catch (const std::bad_alloc&) {  // composing a refusal's message
    ThrowJava(env, "java/lang/OutOfMemoryError", "not enough native memory to check the arguments");
    return;
  }

  jint* pixels = nullptr;
  if (operation == Operation::Draw) {
    pixels = env->GetIntArrayElements(pixelArray, nullptr);
  }
  const bool pixelsReady = operation == Operation::Locate || pixels != nullptr;
  jint* rect = pixelsReady ? env->GetIntArrayElements(rectArray, nullptr) : nullptr;
  bool ok = pixelsReady && rect != nullptr;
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
                                       {findrect::AspectRatio{1, 1}}, findrect::Hints{}, &crops);
        if (status.ok()) {
          const findrect::CropRect crop = crops[0].rect;
          rect[0] = crop.x;
          rect[1] = crop.y;
          rect[2] = crop.width;
          rect[3] = crop.height;
        }
      } else {
        // jint is int32_t: the same object representation as uint32_t.
        status = findrect::DrawCropBorder(reinterpret_cast<uint32_t*>(pixels), width, height,
                                          findrect::CropRect{rect[0], rect[1], rect[2], rect[3]},
                                          findrect::BorderColour);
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
  if (pixels != nullptr) env->ReleaseIntArrayElements(pixelArray, pixels, ok ? 0 : JNI_ABORT);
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
