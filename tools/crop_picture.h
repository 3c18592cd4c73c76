// SPDX-License-Identifier: Apache-2.0
// One picture's trip through the tool: read, header, plan, decode, analyse,
// crop or thumbnail, write.
#ifndef FINDRECT_TOOLS_CROP_PICTURE_H
#define FINDRECT_TOOLS_CROP_PICTURE_H

#include <cstdint>
#include <string>
#include <vector>

#include "findrect/findrect.h"
#include "tools/cli_options.h"

namespace findrect {

// Where one picture's outputs go; empty names are not written.
struct OutputNames {
  std::string draw;
  std::string crop;  // the first of crops; empty when no crop is written
  // The crop files: one per ratio (several with a template naming
  // {aspect}), or with --size one per size, in the order asked.
  std::vector<std::string> crops;
  std::string saliency;
  std::string segments;
  std::vector<std::string> folders;  // to create before writing: named by a template
};

class MemoryBudget;

struct PictureRequest {
  std::string path;
  std::string knownError;  // set when collecting the inputs already failed
  OutputNames outputs;
  Hints hints;  // --boost for every picture, then the manifest's for this one
  AnalysisOptions analysis;  // --model
  bool storedCoordinates = false;
  std::vector<AspectRatio> aspects{AspectRatio{1, 1}};
  uint64_t maxPixels = 0;
  MemoryBudget* budget = nullptr;  // shared by the run's pictures; null: none
  // --size: the crop output is, for each size, the crop of its ratio
  // resized to it, in outputs.crops[i].
  std::vector<ThumbnailSize> sizes;
  bool enlarge = true;
  bool cropsAsked = true;  // the human line shows the crops (with --size, only when --aspect asks)
  int quality = 85;
  bool progressive = false;
  bool lossless = false;
  bool keepMetadata = false;
  ColourHandling colour = ColourHandling::kKeepProfile;
};

// "-" as a path: the picture comes from standard input, or the output goes
// to standard output.
constexpr const char* kStandardStream = "-";

// One --size thumbnail as written: the crop it shows, its own size (the
// asked size, or the crop's when that was smaller and --no-enlarge kept it)
// and file, and whether the crop had to be enlarged to reach the size.
struct ThumbnailRecord {
  ThumbnailSize size;
  CropRect crop{0, 0, 0, 0};
  int32_t width = 0;
  int32_t height = 0;
  std::string file;
  bool enlarged = false;
  bool Exact() const { return width == size.width && height == size.height; }
};

struct PictureResult {
  std::string path;
  bool ok = false;
  bool decoded = false;     // width and height are known
  int32_t width = 0;
  int32_t height = 0;
  int orientation = 1;             // the stored file's EXIF orientation (1..8)
  bool storedCoordinates = false;  // crops and focus are in the stored pixels
  AnalysisModel model = AnalysisModel::kSeed;  // the model the crops come from
  FocusPoint focus;
  std::vector<Crop> crops;  // one per requested ratio, in order
  OutputNames written;      // the files written (crops: one per ratio, in order)
  bool cropsAsked = true;   // --aspect given, or no --size: people see the crops
  std::string error;
  StatusCode errorCode = StatusCode::kOk;  // of the failure, when it came as a Status
  std::vector<ThumbnailRecord> thumbnails;  // --size: one per size, in order
  std::vector<std::string> notes;  // for stderr, after the result's line
  std::vector<uint8_t> standardOutput;  // the picture for stdout, when the crop goes there
};

// The colour of the border of the i-th ratio's crop in --draw: BorderColour
// (red) first, then colours that stay apart on photos; 8 repeat.
uint32_t DrawColour(size_t index);
// Its name, for the legend.
const char* DrawColourName(size_t index);


// Finds the crop of every requested ratio from one analysis through the
// public API (1:1 exactly as GetLocationIC would for the same pixels; the
// boosted search when boosts are given, the library clipping them to the
// picture) and writes the outputs asked for: --draw every crop's border,
// --crop each ratio's crop (or, with --size, each size's thumbnail), the
// maps.
// Every output is encoded before any is written, and the outputs are one
// unit: all are written whole, or none is left. Before the pixels are
// decoded, the picture's header answers what it can (an empty crop, a boost
// outside) and the memory it will take is held in the budget; a picture that
// still runs out of memory beside others is tried once more alone. Never
// throws.
PictureResult ProcessPicture(const PictureRequest& request);

}  // namespace findrect

#endif  // FINDRECT_TOOLS_CROP_PICTURE_H
