// SPDX-License-Identifier: Apache-2.0
// Reads a PNG or JPEG file into an ARGB picture for the golden values and the
// benchmarks. Kept apart from the command-line tool's decoder so that a change
// there cannot move the pinned inputs unnoticed.
#ifndef FINDRECT_TESTS_GOLDEN_PHOTO_LOADER_H
#define FINDRECT_TESTS_GOLDEN_PHOTO_LOADER_H

#include <string>

#include "pictures.h"

namespace findrect {
namespace pictures {

// Decodes the file at path (PNG by its signature, anything else as JPEG) to
// opaque ARGB; grey and palette files are expanded to RGB, alpha is dropped.
// Returns false with a message in *error when the file cannot be read.
bool LoadPhoto(const std::string& path, Picture* out, std::string* error);

}  // namespace pictures
}  // namespace findrect

#endif
