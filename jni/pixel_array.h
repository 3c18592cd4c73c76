// SPDX-License-Identifier: Apache-2.0
// The check both native classes make of a Java picture before reading it.
#ifndef FINDRECT_JNI_PIXEL_ARRAY_H
#define FINDRECT_JNI_PIXEL_ARRAY_H

#include <jni.h>

namespace findrect_jni {

// Throws (and returns false) unless pixels is not null, width x height is a
// picture the API takes (its rule and words, e.g. "width and height must be
// at least 1, got 0x8") and the array holds width x height elements (counted
// in 64 bits): the one rule only this door can check.
bool CheckPixelArray(JNIEnv* env, jintArray pixels, jint width, jint height);

}  // namespace findrect_jni

#endif  // FINDRECT_JNI_PIXEL_ARRAY_H
