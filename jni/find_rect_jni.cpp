// SPDX-License-Identifier: Apache-2.0
// The JNI boundary of com.qorvi.pictra.imgdeform.FindRect. Both methods check
// their arguments before touching an array, throw through one helper, and
// leave through one exit path that releases whatever was pinned; no C++
// exception crosses into the VM. GetLocationIC never pins the pixels: it
// reads the sampled rows only.
#include <jni.h>

#include <cstdint>
#include <cstdio>
#include <new>
#include <vector>

#include "crop/locate_square_crop.h"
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

// Reads the working picture straight from the Java array, one sampled row at
// a time: only the rows the locator samples are copied out of the VM, where
// pinning would copy the whole picture (48 MB for 4032 x 3024 on HotSpot)
// for the few pixels that are read.
class JavaArraySampler final : public findrect::BgrSampler {
 public:
  JavaArraySampler(JNIEnv* env, jintArray pixels, jint width) : env_(env), pixels_(pixels), width_(width) {}

  void Sample(int32_t step, uint8_t* bgr, int32_t reducedWidth, int32_t reducedHeight,
              int32_t stride) override {
    // Columns 0 .. (reducedWidth - 1) x step of a row are all the locator reads.
    const jsize length = static_cast<jsize>((reducedWidth - 1) * step + 1);
    std::vector<jint> row(static_cast<size_t>(length));
    for (int32_t r = 0; r < reducedHeight; ++r) {
      // Below width x height, which the caller checked against the array's length.
      const int64_t start = static_cast<int64_t>(r) * step * width_;
      env_->GetIntArrayRegion(pixels_, static_cast<jsize>(start), length, row.data());
      if (env_->ExceptionCheck()) return;
      findrect::SampleBgrImage(reinterpret_cast<const uint32_t*>(row.data()), width_, step,
                               bgr + static_cast<size_t>(r) * static_cast<size_t>(stride), reducedWidth, 1,
                               stride);
    }
  }

 private:
  JNIEnv* env_;
  jintArray pixels_;
  jint width_;
};

enum class Operation { Locate, Draw };

// Pins what the operation needs (Draw: the pixels, then the rectangle;
// Locate: the rectangle only, the pixels are read row by row), runs it, and
// releases the rectangle, then the pixels. On any failure everything pinned is
// released with JNI_ABORT and the Java arrays stay as they were.
void RunPinned(JNIEnv* env, jintArray pixelArray, jint width, jint height, jintArray rectArray,
               Operation operation) {
  if (!CheckArguments(env, pixelArray, width, height, rectArray)) return;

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
      if (operation == Operation::Locate) {
        JavaArraySampler sampler(env, pixelArray, width);
        const findrect::CropRect crop = findrect::SearchSquareCrop(sampler, width, height, {}, nullptr);
        // A failed read leaves its exception pending and the rectangle unwritten.
        ok = !env->ExceptionCheck();
        if (ok) {
          rect[0] = crop.x;
          rect[1] = crop.y;
          rect[2] = crop.width;
          rect[3] = crop.height;
        }
      } else {
        // jint is int32_t: the same object representation as uint32_t.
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
