// SPDX-License-Identifier: Apache-2.0
#include "pixel_array.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include "java_exceptions.h"

namespace findrect_jni {

bool CheckPixelArray(JNIEnv* env, jintArray pixels, jint width, jint height) {
  if (pixels == nullptr) {
    ThrowJava(env, "java/lang/NullPointerException", "pixels is null");
    return false;
  }
  // The size alone, as a row source whose rows are never read.
  findrect::RowSource size;
  size.width = width;
  size.height = height;
  size.readRow = [](int32_t, const void**) { return findrect::Status::Ok(); };
  const findrect::Status status = findrect::CheckPicture(size);
  if (!status.ok()) {
    ThrowStatus(env, status);
    return false;
  }
  const int64_t length = env->GetArrayLength(pixels);
  const int64_t needed = int64_t{width} * int64_t{height};
  if (length < needed) {
    const std::string message = "pixels has " + std::to_string(length) + " elements, fewer than width x height = " +
                                std::to_string(width) + " x " + std::to_string(height) + " = " +
                                std::to_string(needed);
    ThrowJava(env, "java/lang/IllegalArgumentException", message.c_str());
    return false;
  }
  return true;
}

findrect::RowSource JavaArrayRows(JNIEnv* env, jintArray pixels, jint width, jint height, std::vector<jint>* row) {
  const findrect::WorkingGeometry geometry = findrect::WorkingGeometryFor(width, height);
  // At least one pixel: a picture narrower than its step has no working column.
  const int64_t sampled = std::max<int64_t>(int64_t{geometry.workingWidth - 1} * geometry.step + 1, 1);
  const jsize length = static_cast<jsize>(std::min<int64_t>(sampled, width));
  row->assign(static_cast<size_t>(width), 0);
  findrect::RowSource source;
  source.width = width;
  source.height = height;
  source.format = findrect::PixelFormat::kArgb32;
  source.readRow = [env, pixels, width, length, row](int32_t r, const void** data) {
    // Below width x height, which CheckPixelArray held to the array's length.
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

}  // namespace findrect_jni
