// SPDX-License-Identifier: Apache-2.0
// One picture's trip through the tool: read, decode, locate, write outputs.
#ifndef FINDRECT_TOOLS_CROP_PICTURE_H
#define FINDRECT_TOOLS_CROP_PICTURE_H

#include <cstdint>
#include <string>
#include <vector>

#include "findrect/findrect.h"

namespace findrect {

// Where one picture's outputs go; empty names are not written.
struct OutputNames {
  std::string draw;
  std::string crop;
  std::string saliency;
  std::string segments;
  std::vector<std::string> folders;  // to create before writing: named by a template
};

class MemoryBudget;

struct PictureRequest {
  std::string path;
  std::string knownError;  // set when collecting the inputs already failed
  OutputNames outputs;
  std::vector<CropRect> boosts;
  std::vector<std::string> boostTexts;
  uint64_t maxPixels = 0;
  MemoryBudget* budget = nullptr;  // shared by the run's pictures; null: none
};

struct PictureResult {
  std::string path;
  bool ok = false;
  bool usageError = false;  // a boost that does not fit this picture
  bool decoded = false;     // width and height are known
  int32_t width = 0;
  int32_t height = 0;
  CropRect crop{0, 0, 0, 0};
  std::string error;
};

// Finds the crop exactly as GetLocationIC would for the same pixels (the
// boosted search when boosts are given) and writes the outputs asked for.
// Every output is encoded before any is written, and the outputs are one
// unit: all are written whole, or none is left. Before the pixels are
// decoded, the picture's header answers what it can (an empty crop, a boost
// outside) and the memory it will take is held in the budget; a picture that
// still runs out of memory beside others is tried once more alone. Never
// throws.
PictureResult ProcessPicture(const PictureRequest& request);

}  // namespace findrect

#endif  // FINDRECT_TOOLS_CROP_PICTURE_H
