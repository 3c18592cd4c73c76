// SPDX-License-Identifier: Apache-2.0
// The check both native classes make of a Java picture before reading it.
#ifndef FINDRECT_JNI_PIXEL_ARRAY_H
#define FINDRECT_JNI_PIXEL_ARRAY_H

#include <jni.h>

#include <vector>

#include "findrect/picture.h"

namespace findrect_jni {

// Throws (and returns false) unless pixels is not null, width x height is a
// picture the API takes (its rule and words, e.g. "width and height must be
// at least 1, got 0x8") and the array holds width x height elements (counted
// in 64 bits): the one rule only this door can check.
bool CheckPixelArray(JNIEnv* env, jintArray pixels, jint width, jint height);

// The picture as the analysis reads it, straight from the Java array (one
// that passed CheckPixelArray): of row r x step only columns 0 ..
// (workingWidth - 1) x step are copied out of the VM, where pinning would copy
// the whole picture (48 MB for 4032 x 3024 on HotSpot) for the few pixels
// that are read. *row is the buffer, and must outlive the source. A failed
// copy leaves its Java exception pending and ends the analysis.
findrect::RowSource JavaArrayRows(JNIEnv* env, jintArray pixels, jint width, jint height, std::vector<jint>* row);

}  // namespace findrect_jni

#endif  // FINDRECT_JNI_PIXEL_ARRAY_H
