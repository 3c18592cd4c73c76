// SPDX-License-Identifier: Apache-2.0
// The findrect command line.
#ifndef FINDRECT_TOOLS_CLI_OPTIONS_H
#define FINDRECT_TOOLS_CLI_OPTIONS_H

#include <cstdint>
#include <string>
#include <vector>

#include "findrect/findrect.h"
#include "findrect/imageio/pixel_limit.h"

namespace findrect {

using imageio::kDefaultMaxPixels;
// Pixel indices of the library's drawing are 32-bit.
constexpr uint64_t kLargestMaxPixels = 2147483647;
constexpr int kMostJobs = 1024;

// One thumbnail size of --size, in pixels.
struct ThumbnailSize {
  int32_t width = 0;
  int32_t height = 0;
};

struct ToolOptions {
  bool json = false;
  std::string drawOut;      // empty: not asked for
  std::string cropOut;
  std::string saliencyOut;
  std::string segmentsOut;
  std::vector<CropRect> boosts;  // in pixels of the upright picture
  std::vector<AspectRatio> aspects;  // in the order given; 1:1 when none is
  int jobs = 0;  // 0: one per core
  uint64_t maxPixels = kDefaultMaxPixels;
  uint64_t memoryBytes = 0;  // the pictures' shared budget; 0: from the memory available
  std::vector<std::string> inputs;
  std::vector<ThumbnailSize> sizes;  // --size: the crop of each ratio, resized to it
  bool upscale = false;              // enlarge crops smaller than their size
  int quality = 85;                  // JPEG and lossy WebP outputs
  bool progressive = false;          // progressive JPEG outputs
  bool lossless = false;             // lossless WebP outputs
  bool keepMetadata = false;         // copy EXIF into picture outputs
  std::string hintsFile;             // --hints: the JSON Lines manifest, if any
  bool storedCoordinates = false;    // report in the stored file's pixels
  AnalysisModel model = AnalysisModel::kSeed;  // --model
};

enum class ParseOutcome { Run, Help, Version, UsageError };

// Parses argv[1..argc-1]. Options and inputs may be mixed; "--" ends the
// options. Values follow as the next argument or after "=" (long options)
// or directly (-j4, -oOUT). "-" alone is an input (standard input). A boost is "x,y,w,h", four 32-bit whole numbers, that
// CheckHints takes (the library clips it to each picture). --aspect takes
// ratios separated by commas, each parsed by ParseAspectRatio, and repeats;
// several ratios with --crop are a usage error (one file cannot hold them).
// A memory size is a whole number of bytes, or of KiB, MiB or GiB with a
// K, M or G after it.
// On UsageError *error holds a one-line message.
ParseOutcome ParseCommandLine(int argc, const char* const* argv, ToolOptions* options,
                              std::string* error);

// The --help text.
std::string UsageText();

}  // namespace findrect

#endif  // FINDRECT_TOOLS_CLI_OPTIONS_H
