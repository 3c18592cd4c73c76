// SPDX-License-Identifier: Apache-2.0
// The JNI boundary of com.qorvi.pictra.imgdeform.CropFinder. The Java class
// checks only nulls; everything else is checked here, since a native method
// can be reached with any arrays: the array lengths by this door, the rest by
// the public API (CheckPicture, CheckAspectRatio, ParseAspectRatio,
// Analysis::Run), whose refusal becomes an IllegalArgumentException carrying
// the API's message. The pixels
// are never pinned: the analysis reads them row by row through a RowSource.
#include <jni.h>

#include <cstdint>
#include <cstdio>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "findrect/findrect.h"
#include "java_exceptions.h"
#include "pixel_array.h"
#include "thread_context.h"

#ifdef FINDRECT_JNI_GENERATED_HEADER
// javac -h's header: the native methods as Java declares them, and the
// constants Java shares with the API, held to the C++ values here so that a
// change on one side alone fails the build.
#include "com_qorvi_pictra_imgdeform_CropFinder.h"
static_assert(com_qorvi_pictra_imgdeform_CropFinder_MAX_ASPECT_SIDE == findrect::MaxAspectSide,
              "Mismatch between Java and C++ API: CropFinder.MAX_ASPECT_SIDE");
static_assert(com_qorvi_pictra_imgdeform_CropFinder_MAX_BOOSTS == findrect::MaxBoosts,
              "Mismatch between Java and C++ API: CropFinder.MAX_BOOSTS");
static_assert(com_qorvi_pictra_imgdeform_CropFinder_MAX_KEEP_RECTS == findrect::MaxKeepRects,
              "Mismatch between Java and C++ API: CropFinder.MAX_KEEP_RECTS");
#endif

namespace {

using findrect_jni::ThrowJava;
using findrect_jni::ThrowStatus;

// False means a Java exception is already pending, so the caller has to return without making
// further JNI calls. An empty array passes, since 0 is a multiple of anything: that is how no
// aspects, no boosts or no keep rectangles are given. With multiple 4, a length of 8 is two
// rectangles, while 6 leaves a remainder of 2 and is refused.
bool CheckLength(JNIEnv* env, jintArray array, const char* name, jsize multiple) {
  if (array == nullptr) {
    const std::string message = std::string(name) + " is null";
    ThrowJava(env, "java/lang/NullPointerException", message.c_str());
    return false;
  }
  if (env->GetArrayLength(array) % multiple != 0) {
    char message[120];
    std::snprintf(message, sizeof message, "%s has %d elements, not a multiple of %d", name,
                  static_cast<int>(env->GetArrayLength(array)), static_cast<int>(multiple));
    ThrowJava(env, "java/lang/IllegalArgumentException", message);
    return false;
  }
  return true;
}

// Copies the array out and groups it by four in CropRect's field order, so the result needs no
// release. The array must have passed CheckLength with 4. The numbers themselves are not judged
// here; they go on to Analysis::Run in the hints.
std::vector<findrect::CropRect> Rects(JNIEnv* env, jintArray array) {
  const jsize n = env->GetArrayLength(array);
  std::vector<jint> values(static_cast<size_t>(n));
  env->GetIntArrayRegion(array, 0, n, values.data());
  std::vector<findrect::CropRect> rects;
  for (size_t i = 0; i + 3 < values.size(); i += 4) {
    rects.push_back(findrect::CropRect{values[i], values[i + 1], values[i + 2], values[i + 3]});
  }
  return rects;
}

// The model named by a Java string, in the library's words when it has no
// such model; false with an exception pending.
bool ParseModel(JNIEnv* env, jstring name, findrect::AnalysisModel* model) {
  if (name == nullptr) {
    ThrowJava(env, "java/lang/NullPointerException", "model is null");
    return false;
  }
  const char* chars = env->GetStringUTFChars(name, nullptr);
  if (chars == nullptr) return false;  // OutOfMemoryError pending
  const findrect::Status status = findrect::ParseAnalysisModel(std::string_view(chars), model);
  env->ReleaseStringUTFChars(name, chars);
  if (!status.ok()) {
    ThrowStatus(env, status);
    return false;
  }
  return true;
}

jintArray FindCrops(JNIEnv* env, jintArray pixels, jint width, jint height, jintArray aspectTerms,
                    jintArray boostRects, jdoubleArray weights, jintArray keepRects, jstring modelName) {
  findrect::AnalysisOptions options;
  if (!ParseModel(env, modelName, &options.model)) return nullptr;
  if (!findrect_jni::CheckPixelArray(env, pixels, width, height)) return nullptr;
  if (weights == nullptr) {
    ThrowJava(env, "java/lang/NullPointerException", "weights is null");
    return nullptr;
  }
  if (!CheckLength(env, aspectTerms, "aspects", 2) || !CheckLength(env, boostRects, "boosts", 4) ||
      !CheckLength(env, keepRects, "keep", 4)) {
    return nullptr;
  }
  const std::vector<findrect::CropRect> boostList = Rects(env, boostRects);
  if (static_cast<size_t>(env->GetArrayLength(weights)) != boostList.size()) {
    ThrowJava(env, "java/lang/IllegalArgumentException", "weights must have one element per boost");
    return nullptr;
  }

  std::vector<findrect::AspectRatio> aspects;
  {
    const jsize n = env->GetArrayLength(aspectTerms);
    std::vector<jint> terms(static_cast<size_t>(n));
    env->GetIntArrayRegion(aspectTerms, 0, n, terms.data());
    for (size_t i = 0; i + 1 < terms.size(); i += 2) {
      const findrect::AspectRatio aspect{terms[i], terms[i + 1]};
      const findrect::Status status = findrect::CheckAspectRatio(aspect);
      if (!status.ok()) {
        ThrowStatus(env, status);
        return nullptr;
      }
      aspects.push_back(aspect);
    }
  }
  findrect::Hints hints;
  {
    std::vector<jdouble> w(boostList.size());
    env->GetDoubleArrayRegion(weights, 0, static_cast<jsize>(w.size()), w.data());
    for (size_t i = 0; i < boostList.size(); ++i) hints.boosts.push_back(findrect::Boost{boostList[i], w[i]});
  }
  hints.keep = Rects(env, keepRects);

  std::vector<jint> row;
  const findrect::RowSource source = findrect_jni::JavaArrayRows(env, pixels, width, height, &row);
  // Kept per thread beside the thread's context: Run hands the arrays it held
  // back to the context, so a thread's later calls allocate no result arrays.
  thread_local findrect::Analysis analysis;
  findrect::Status status =
      findrect::Analysis::Run(source, hints, options, &analysis, &findrect_jni::ThreadContext());
  std::vector<findrect::Crop> crops;
  if (status.ok()) status = analysis.FindCrops(aspects, &crops);
  if (!status.ok()) {
    ThrowStatus(env, status);  // a failed read keeps its own pending exception
    return nullptr;
  }

  std::vector<jint> out;
  out.reserve(2 + 5 * crops.size());
  const findrect::FocusPoint focus = analysis.Focus();
  out.push_back(focus.x);
  out.push_back(focus.y);
  for (const findrect::Crop& crop : crops) {
    out.insert(out.end(), {crop.rect.x, crop.rect.y, crop.rect.width, crop.rect.height, crop.kept ? 1 : 0});
  }
  jintArray result = env->NewIntArray(static_cast<jsize>(out.size()));
  if (result == nullptr) return nullptr;  // NewIntArray left OutOfMemoryError pending
  env->SetIntArrayRegion(result, 0, static_cast<jsize>(out.size()), out.data());
  return result;
}

void CheckAspect(JNIEnv* env, jint width, jint height) {
  const findrect::Status status = findrect::CheckAspectRatio(findrect::AspectRatio{width, height});
  if (!status.ok()) ThrowStatus(env, status);
}

// Returns width and height as a pair, the form in which findCrops takes its aspects. The
// characters are modified UTF-8, where U+0000 takes two non-zero bytes, so the view's length,
// found by the terminator, covers the whole text.
jintArray ParseAspect(JNIEnv* env, jstring text) {
  if (text == nullptr) {
    ThrowJava(env, "java/lang/NullPointerException", "text is null");
    return nullptr;
  }
  const char* chars = env->GetStringUTFChars(text, nullptr);
  if (chars == nullptr) return nullptr;  // OutOfMemoryError pending
  findrect::AspectRatio aspect;
  const findrect::Status status = findrect::ParseAspectRatio(std::string_view(chars), &aspect);
  // Released before the status is looked at, so that success and refusal both give the characters
  // back.
  env->ReleaseStringUTFChars(text, chars);
  if (!status.ok()) {
    ThrowStatus(env, status);
    return nullptr;
  }
  jintArray result = env->NewIntArray(2);
  if (result == nullptr) return nullptr;
  const jint terms[2] = {aspect.width, aspect.height};
  env->SetIntArrayRegion(result, 0, 2, terms);
  return result;
}

}  // namespace

extern "C" {

JNIEXPORT jintArray JNICALL Java_com_qorvi_pictra_imgdeform_CropFinder_findCrops(
    JNIEnv* env, jclass /*type*/, jintArray pixels, jint width, jint height, jintArray aspects,
    jintArray boosts, jdoubleArray weights, jintArray keep, jstring model) {
  try {
    return FindCrops(env, pixels, width, height, aspects, boosts, weights, keep, model);
  } catch (const std::bad_alloc&) {
    ThrowJava(env, "java/lang/OutOfMemoryError", "not enough native memory to find the crops");
  } catch (...) {
    ThrowJava(env, "java/lang/RuntimeException", "native failure in CropFinder");
  }
  return nullptr;
}

JNIEXPORT void JNICALL Java_com_qorvi_pictra_imgdeform_CropFinder_checkAspect(JNIEnv* env, jclass /*type*/,
                                                                               jint width, jint height) {
  try {
    CheckAspect(env, width, height);
  } catch (const std::bad_alloc&) {
    ThrowJava(env, "java/lang/OutOfMemoryError", "not enough native memory");
  } catch (...) {
    ThrowJava(env, "java/lang/RuntimeException", "native failure in CropFinder");
  }
}

JNIEXPORT jintArray JNICALL Java_com_qorvi_pictra_imgdeform_CropFinder_parseAspect(JNIEnv* env, jclass /*type*/,
                                                                                    jstring text) {
  try {
    return ParseAspect(env, text);
  } catch (const std::bad_alloc&) {
    ThrowJava(env, "java/lang/OutOfMemoryError", "not enough native memory");
  } catch (...) {
    ThrowJava(env, "java/lang/RuntimeException", "native failure in CropFinder");
  }
  return nullptr;
}

JNIEXPORT void JNICALL Java_com_qorvi_pictra_imgdeform_CropFinder_parseModel(JNIEnv* env, jclass /*type*/,
                                                                             jstring name) {
  try {
    findrect::AnalysisModel model;
    (void)ParseModel(env, name, &model);
  } catch (const std::bad_alloc&) {
    ThrowJava(env, "java/lang/OutOfMemoryError", "not enough native memory");
  } catch (...) {
    ThrowJava(env, "java/lang/RuntimeException", "native failure in CropFinder");
  }
}

}  // extern "C"
