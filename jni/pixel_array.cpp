// SPDX-License-Identifier: Apache-2.0
#include "pixel_array.h"

#include <cstdint>
#include <string>

#include "findrect/picture.h"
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

}  // namespace findrect_jni
