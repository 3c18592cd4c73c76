// The JNI boundary of com.qorvi.pictra.imgdeform.FindRect. Both methods check
// their arguments before pinning anything, throw through one helper, and
// leave through one exit path that releases whatever was pinned; no C++
// exception crosses into the VM.
#include <jni.h>

#include <cstdint>
#include <cstdio>
#include <new>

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
  if (width < 1 || height < 1) {
    std::snprintf(message, sizeof message, "width and height must be at least 1, got width %d, height %d",
                  static_cast<int>(width), static_cast<int>(height));
    ThrowJava(env, "java/lang/IllegalArgumentException", message);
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

enum class Operation { Locate, Draw };

// Pins the pixels, then the rectangle, runs the operation, and releases the
// rectangle, then the pixels. On any failure both are released with
// JNI_ABORT and the Java arrays stay as they were.
void RunPinned(JNIEnv* env, jintArray pixelArray, jint width, jint height, jintArray rectArray,
               Operation operation) {
  if (!CheckArguments(env, pixelArray, width, height, rectArray)) return;

  jint* pixels = env->GetIntArrayElements(pixelArray, nullptr);
  jint* rect = pixels != nullptr ? env->GetIntArrayElements(rectArray, nullptr) : nullptr;
  bool ok = pixels != nullptr && rect != nullptr;
  if (!ok && !env->ExceptionCheck()) {
    ThrowJava(env, "java/lang/OutOfMemoryError", "cannot pin the Java arrays");
  }
  if (ok) {
    try {
      if (operation == Operation::Locate) {
        int32_t x = 0, y = 0, cropWidth = 0, cropHeight = 0;
        // jint is int32_t: reading it as uint32_t is the same object representation.
        findrect::LocateSquareCrop(reinterpret_cast<const uint32_t*>(pixels), width, height, &x, &y,
                                   &cropWidth, &cropHeight);
        rect[0] = x;
        rect[1] = y;
        rect[2] = cropWidth;
        rect[3] = cropHeight;
      } else {
        findrect::DrawSalientRect(reinterpret_cast<uint32_t*>(pixels), width, height, rect[0], rect[1],
                                  rect[2], rect[3]);
      }
    } catch (const std::bad_alloc&) {
      ok = false;
      ThrowJava(env, "java/lang/OutOfMemoryError", "not enough native memory to find the crop");
    } catch (...) {
      ok = false;
      ThrowJava(env, "java/lang/RuntimeException", "native failure in FindRect");
    }
  }
  if (rect != nullptr) env->ReleaseIntArrayElements(rectArray, rect, ok ? 0 : JNI_ABORT);
  if (pixels != nullptr) {
    // The locator only reads the pixels: dropping the pinned copy saves
    // copying the whole picture back and leaves the same Java array.
    const jint mode = ok && operation == Operation::Draw ? 0 : JNI_ABORT;
    env->ReleaseIntArrayElements(pixelArray, pixels, mode);
  }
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
