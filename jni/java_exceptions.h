// SPDX-License-Identifier: Apache-2.0
// How the JNI classes throw: one helper for every exception, and the Java
// idiom of each refusal of the API, the same for FindRect and CropFinder.
#ifndef FINDRECT_JNI_JAVA_EXCEPTIONS_H
#define FINDRECT_JNI_JAVA_EXCEPTIONS_H

#include <jni.h>

#include "findrect/status.h"

namespace findrect_jni {

// Throws className(message) unless an exception is already pending: the
// first failure is the one the caller sees.
inline void ThrowJava(JNIEnv* env, const char* className, const char* message) {
  if (env->ExceptionCheck()) return;
  jclass type = env->FindClass(className);
  if (type == nullptr) return;  // FindClass left its own exception pending
  env->ThrowNew(type, message);
  env->DeleteLocalRef(type);
}

// IllegalArgumentException for what the API refuses, OutOfMemoryError when
// its memory ran out, RuntimeException otherwise; the API's words as message.
inline const char* ExceptionFor(findrect::StatusCode code) {
  switch (code) {
    case findrect::StatusCode::kInvalidArgument:
      return "java/lang/IllegalArgumentException";
    case findrect::StatusCode::kOutOfMemory:
      return "java/lang/OutOfMemoryError";
    default:
      return "java/lang/RuntimeException";
  }
}

inline void ThrowStatus(JNIEnv* env, const findrect::Status& status) {
  ThrowJava(env, ExceptionFor(status.code()), status.message().c_str());
}

}  // namespace findrect_jni

#endif  // FINDRECT_JNI_JAVA_EXCEPTIONS_H
