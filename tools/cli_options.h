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

// What the pictures written do with the input's colours: carry its ICC
// profile as it is, or convert the pixels to sRGB (and carry no profile).
enum class ColourHandling { kKeepProfile, kSrgb };

struct ToolOptions {
  bool json = false;
  std::string drawOut;      // empty: not asked for
  std::string cropOut;
  std::string saliencyOut;
  std::string segmentsOut;
  std::vector<CropRect> boosts;  // in pixels of the upright picture
  std::vector<AspectRatio> aspects;  // in the order given; 1:1 when none is
  bool aspectsAsked = false;         // --aspect was given
  int jobs = 0;  // 0: one per core
  uint64_t maxPixels = kDefaultMaxPixels;
  uint64_t memoryBytes = 0;  // the pictures' shared budget; 0: from the memory available
  std::vector<std::string> inputs;
  std::vector<ThumbnailSize> sizes;  // --size: the crop of each ratio, resized to it
  bool enlarge = true;               // crops smaller than their size are enlarged (--no-enlarge: kept)
  ColourHandling colour = ColourHandling::kKeepProfile;
  int quality = 85;                  // JPEG and lossy WebP outputs
  bool progressive = false;          // progressive JPEG outputs
  bool lossless = false;             // lossless WebP outputs
  bool keepMetadata = false;         // copy EXIF into picture outputs
  std::string hintsFile;             // --hints: the JSON Lines manifest, if any
  bool storedCoordinates = false;    // report in the stored file's pixels
  // The options as the user spelt them, for messages: "-o" or "--crop",
  // "-s", "--size" or "--thumbnail".
  std::string cropOption = "--crop";
  std::string sizeOption = "--size";
  AnalysisModel model = DefaultModel;  // --model
};

enum class ParseOutcome { Run, Help, Version, UsageError };

// Parses argv[1..argc-1]. Options and inputs may be mixed; "--" ends the
// options. Values follow as the next argument or after "=" (long options)
// or directly (-j4, -oOUT). "-" alone is an input (standard input). A boost is "x,y,w,h", four 32-bit whole numbers, that
// CheckHints takes (the library clips it to each picture). --aspect takes
// ratios separated by commas, each parsed by ParseAspectRatio, and repeats.
// A size asked twice is a usage error (its two thumbnails would be one file).
// A memory size is a whole number of bytes, or of KiB, MiB or GiB with a
// K, M or G after it.
// On UsageError *error holds a one-line message.
ParseOutcome ParseCommandLine(int argc, const char* const* argv, ToolOptions* options,
                              std::string* error);

// The --help text.
std::string UsageText();

}  // namespace findrect

#endif  // FINDRECT_TOOLS_CLI_OPTIONS_H
