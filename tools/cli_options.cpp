// SPDX-License-Identifier: Apache-2.0
#include "tools/cli_options.h"

#include <cerrno>
#include <cstdlib>
#include <limits>

namespace findrect {
namespace {

// A whole decimal number in [low, high], nothing else.
bool ParseNumber(const std::string& text, long long low, long long high, long long* value) {
  // The first character is checked here because strtoll would skip leading blanks and take a plus
  // sign, so " 5" and "+5" are refused. A lone "-" passes this test but fails below, where strtoll
  // converts nothing and leaves end at the start.
  if (text.empty() || !(text[0] == '-' || (text[0] >= '0' && text[0] <= '9'))) return false;
  // strtoll sets errno on overflow but never clears it, so a value left by an earlier call would
  // refuse a good number.
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(text.c_str(), &end, 10);
  // The end must meet the text's own size, which refuses "12x" as well as a text with no digits.
  // On failure *value keeps what it held.
  if (errno != 0 || end != text.c_str() + text.size() || v < low || v > high) return false;
  *value = v;
  return true;
}

// Cuts the text at its commas and writes *rect only after all four numbers have passed, so a
// refused boost leaves it unchanged.
bool ParseBoost(const std::string& text, CropRect* rect, std::string* error) {
  long long v[4] = {0, 0, 0, 0};
  size_t start = 0;
  for (int i = 0; i < 4; ++i) {
    const size_t comma = text.find(',', start);
    // The first three numbers must have a comma after them and the fourth must not: "1,2,3" fails
    // at i = 2, "1,2,3,4,5" at i = 3.
    if ((i < 3) == (comma == std::string::npos)) {
      *error = "--boost '" + text + "': expected x,y,w,h (four whole numbers)";
      return false;
    }
    const std::string part = text.substr(start, i < 3 ? comma - start : std::string::npos);
    if (!ParseNumber(part, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(),
                     &v[i])) {
      *error = "--boost '" + text + "': expected x,y,w,h (four whole numbers)";
      return false;
    }
    // After the fourth number comma is npos, so this wraps to 0; the loop ends there and start is
    // not read again.
    start = comma + 1;
  }
  // What a boost may be is the library's rule (CheckHints), not the tool's.
  *rect = CropRect{static_cast<int32_t>(v[0]), static_cast<int32_t>(v[1]),
                   static_cast<int32_t>(v[2]), static_cast<int32_t>(v[3])};
  return true;
}

// "a,b,c" as its parts; an empty text is one empty part.
std::vector<std::string> SplitCommas(const std::string& text) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    const size_t comma = text.find(',', start);
    // Empty parts are kept, so "a,,b" gives three and "a," gives two, the last empty. The parsers
    // that call this then judge the empty part instead of it vanishing. After a trailing comma
    // start equals the text's size, which find and substr both accept.
    parts.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) return parts;
    start = comma + 1;
  }
}

// "16:9,4x5": every ratio is the library's to accept or refuse, in its words.
bool ParseAspects(const std::string& text, std::vector<AspectRatio>* aspects, std::string* error) {
  // Ratios are appended, so a repeated --aspect adds to the earlier ones. Those before a bad part
  // stay in *aspects, which does no harm since ParseCommandLine then drops the whole set.
  for (const std::string& part : SplitCommas(text)) {
    AspectRatio aspect;
    const Status status = ParseAspectRatio(part, &aspect);
    if (!status.ok()) {
      *error = "--aspect: " + status.message();
      return false;
    }
    aspects->push_back(aspect);
  }
  return true;
}

// "WxH" or several "WxH" joined by commas, each side from 1 to 65500 (JPEG's
// bound, and far beyond any thumbnail).
bool ParseSizes(const std::string& option, const std::string& text, std::vector<ThumbnailSize>* sizes,
                std::string* error) {
  const std::string bad = option + " '" + text + "': expected WxH, or several joined by commas (320x320,1080x1350)";
  for (const std::string& part : SplitCommas(text)) {
    const size_t x = part.find_first_of("xX");
    long long w = 0, h = 0;
    if (x == std::string::npos || !ParseNumber(part.substr(0, x), 1, 65500, &w) ||
        !ParseNumber(part.substr(x + 1), 1, 65500, &h) || part[0] == '-' || part[x + 1] == '-') {
      *error = bad;
      return false;
    }
    for (const ThumbnailSize& s : *sizes) {
      if (s.width == w && s.height == h) {
        *error = option + " " + std::to_string(w) + "x" + std::to_string(h) +
                 " is asked twice: its two thumbnails would write one file";
        return false;
      }
    }
    sizes->push_back(ThumbnailSize{static_cast<int32_t>(w), static_cast<int32_t>(h)});
  }
  return true;
}

// "512M", "2G", "1048576": at least 1 MiB, at most 2^50 bytes.
bool ParseMemory(const std::string& text, uint64_t* bytes) {
  // back() below must not be called on an empty string.
  if (text.empty()) return false;
  int shift = 0;
  std::string digits = text;
  switch (text.back()) {
    case 'K': case 'k': shift = 10; break;
    case 'M': case 'm': shift = 20; break;
    case 'G': case 'g': shift = 30; break;
    default: break;
  }
  // Only a recognised unit is removed. "M" alone leaves no digits and is refused, and "2KB" keeps
  // its letters and fails as a number.
  if (shift != 0) digits.pop_back();
  long long value = 0;
  // The upper limit is scaled down to the unit, so the shift that follows cannot pass 2^50: with G
  // the largest number is 2^20, or 1048576G.
  if (!ParseNumber(digits, 1, (1LL << 50) >> shift, &value)) return false;
  *bytes = static_cast<uint64_t>(value) << shift;
  // The lower bound is tested in bytes, after scaling, so it is the same for every unit: 1024K is
  // taken, 1023K (1047552 bytes) is not. *bytes is already written when this fails.
  return *bytes >= (1u << 20);
}

}  // namespace

ParseOutcome ParseCommandLine(int argc, const char* const* argv, ToolOptions* options,
                              std::string* error) {
  ToolOptions parsed;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      parsed.inputs.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    if (arg == "-h" || arg == "--help") return ParseOutcome::Help;
    if (arg == "-V" || arg == "--version") return ParseOutcome::Version;
    if (arg == "--json") {
      parsed.json = true;
      continue;
    }
    if (arg == "--no-enlarge") {
      parsed.enlarge = false;
      continue;
    }
    if (arg == "--upscale") {  // enlarging is the default now; the old flag still says so
      parsed.enlarge = true;
      continue;
    }
    if (arg == "--progressive" || arg == "--lossless" || arg == "--keep-metadata" || arg == "--stored-coordinates") {
      bool& flag = arg == "--progressive"   ? parsed.progressive
                   : arg == "--lossless"      ? parsed.lossless
                   : arg == "--keep-metadata" ? parsed.keepMetadata
                                              : parsed.storedCoordinates;
      flag = true;
      continue;
    }

    // Options with a value: "--name value", "--name=value", "-j value", "-jN".
    std::string name = arg;
    std::string value;
    bool hasValue = false;
    if (arg.compare(0, 2, "--") == 0) {
      const size_t eq = arg.find('=');
      if (eq != std::string::npos) {
        name = arg.substr(0, eq);
        value = arg.substr(eq + 1);
        hasValue = true;
      }
    } else if ((arg.compare(0, 2, "-j") == 0 || arg.compare(0, 2, "-o") == 0 || arg.compare(0, 2, "-s") == 0) &&
               arg.size() > 2) {
      name = arg.substr(0, 2);
      value = arg.substr(2);
      hasValue = true;
    }
    // Messages name an option as it was typed.
    const std::string typed = name;
    if (name == "-o") name = "--crop";
    if (name == "--thumbnail" || name == "-s") name = "--size";
    if (name == "--color") name = "--colour";
    static const char* const kValued[] = {"--draw", "--crop", "--saliency", "--segments", "--boost",
                                          "--aspect", "-j", "--jobs", "--max-pixels", "--memory",
                                          "--size", "--quality", "--hints", "--colour", "--model"};
    bool known = false;
    for (const char* v : kValued) known = known || name == v;
    if (!known) {
      *error = "unknown option '" + arg + "'";
      return ParseOutcome::UsageError;
    }
    if (!hasValue) {
      if (i + 1 >= argc) {
        *error = "option '" + typed + "' needs a value";
        return ParseOutcome::UsageError;
      }
      value = argv[++i];
    }

    if (name == "--draw" || name == "--crop" || name == "--saliency" || name == "--segments") {
      if (value.empty()) {
        *error = "option '" + typed + "' needs a file or folder name";
        return ParseOutcome::UsageError;
      }
      if (name == "--crop") parsed.cropOption = typed;
      std::string& out = name == "--draw"   ? parsed.drawOut
                         : name == "--crop" ? parsed.cropOut
                         : name == "--saliency" ? parsed.saliencyOut
                                                : parsed.segmentsOut;
      out = value;
    } else if (name == "--boost") {
      CropRect rect{};
      if (!ParseBoost(value, &rect, error)) return ParseOutcome::UsageError;
      parsed.boosts.push_back(rect);
    } else if (name == "--aspect") {
      if (!ParseAspects(value, &parsed.aspects, error)) return ParseOutcome::UsageError;
    } else if (name == "--size") {
      parsed.sizeOption = typed;
      if (!ParseSizes(typed, value, &parsed.sizes, error)) return ParseOutcome::UsageError;
    } else if (name == "--model") {
      const Status status = ParseAnalysisModel(value, &parsed.model);
      if (!status.ok()) {
        *error = "--model: " + status.message();
        return ParseOutcome::UsageError;
      }
    } else if (name == "--hints") {
      parsed.hintsFile = value;
    } else if (name == "--colour") {
      if (value == "keep") {
        parsed.colour = ColourHandling::kKeepProfile;
      } else if (value == "srgb" || value == "sRGB") {
#ifndef FINDRECT_HAVE_LCMS2
        *error = typed + " srgb: this findrect was built without colour conversion (lcms2)";
        return ParseOutcome::UsageError;
#endif
        parsed.colour = ColourHandling::kSrgb;
      } else {
        *error = typed + " '" + value + "': expected keep (carry the picture's colour profile) or srgb";
        return ParseOutcome::UsageError;
      }
    } else if (name == "--quality") {
      long long quality = 0;
      if (!ParseNumber(value, 1, 100, &quality)) {
        *error = "--quality '" + value + "': expected a number from 1 to 100";
        return ParseOutcome::UsageError;
      }
      parsed.quality = static_cast<int>(quality);
    } else if (name == "-j" || name == "--jobs") {
      long long jobs = 0;
      if (!ParseNumber(value, 1, kMostJobs, &jobs)) {
        *error = "-j '" + value + "': expected a number of workers from 1 to " +
                 std::to_string(kMostJobs);
        return ParseOutcome::UsageError;
      }
      parsed.jobs = static_cast<int>(jobs);
    } else if (name == "--memory") {
      if (!ParseMemory(value, &parsed.memoryBytes)) {
        *error = "--memory '" + value + "': expected a size of at least 1M, such as 512M or 4G";
        return ParseOutcome::UsageError;
      }
    } else {
      long long pixels = 0;
      if (!ParseNumber(value, 1, static_cast<long long>(kLargestMaxPixels), &pixels)) {
        *error = "--max-pixels '" + value + "': expected a number from 1 to " +
                 std::to_string(kLargestMaxPixels);
        return ParseOutcome::UsageError;
      }
      parsed.maxPixels = static_cast<uint64_t>(pixels);
    }
  }
  if (parsed.inputs.empty()) {
    *error = "no input files";
    return ParseOutcome::UsageError;
  }
  parsed.aspectsAsked = !parsed.aspects.empty();
  if (parsed.aspects.empty()) parsed.aspects.push_back(AspectRatio{1, 1});
  // Boost i is the i-th --boost, so the library's reason names the right one.
  Hints hints;
  for (const CropRect& b : parsed.boosts) hints.boosts.push_back(Boost{b, 1.0});
  const Status boosts = CheckHints(hints);
  if (!boosts.ok()) {
    *error = "--boost: " + boosts.message();
    return ParseOutcome::UsageError;
  }
  *options = std::move(parsed);
  return ParseOutcome::Run;
}

std::string UsageText() {
  return
      "Usage: findrect [options] FILE|FOLDER|-...\n"
      "Finds the most salient crop of each shape asked for (the square by default)\n"
      "in each picture (JPEG, PNG, WebP, HEIC/HEIF, AVIF, TIFF; told by content, not\n"
      "name), and makes thumbnails of exactly the size asked. Folders are searched\n"
      "recursively for .jpg, .jpeg, .png, .webp, .heic, .heif, .avif, .tif and .tiff\n"
      "files; - reads one picture from standard input.\n"
      "\n"
      "  findrect --size 1080x1350 -o 'thumbs/{name}.jpg' photos/\n"
      "\n"
      "Prints one line per picture, in input order: its size, each ratio's crop (or,\n"
      "with --size, each thumbnail's crop and file) and the focus point.\n"
      "\n"
      "Thumbnails:\n"
      "  -s, --size WxH[,WxH...]  the crop of ratio W:H resized to exactly W x H\n"
      "                      (Lanczos); several sizes from one analysis, each to its\n"
      "                      own file ({size} in OUT, or -WxH added to the name);\n"
      "                      alias --thumbnail\n"
      "  --no-enlarge        keep a crop smaller than its size at its own size (with\n"
      "                      a note) instead of enlarging it\n"
      "  --quality N         JPEG and WebP quality, 1..100 (default 85)\n"
      "  --progressive       progressive JPEG\n"
      "  --lossless          lossless WebP\n"
      "  --colour keep|srgb  keep the picture's colour profile in what is written\n"
      "                      (default), or convert the pixels to sRGB\n"
      "  --keep-metadata     copy EXIF into the pictures written (orientation reset\n"
      "                      to 1, pixel dimensions set to each picture's)\n"
      "\n"
      "Outputs (OUT is a .png, .jpg, .jpeg or .webp file for one picture, an\n"
      "existing folder, or a template such as 'out/{rel}-{aspect}.jpg': {name} {ext}\n"
      "{dir} {rel} {aspect} {size} are the input's base name, extension, folder,\n"
      "path below the folder searched, the crop's ratio and the thumbnail's size;\n"
      "%s is {name}; the folders a name needs are made):\n"
      "  -o, --crop OUT      write the crop (one per ratio with {aspect} in OUT; the\n"
      "                      thumbnails with --size); - for standard output (one\n"
      "                      picture; the lines then go to standard error)\n"
      "  --draw OUT          write the picture with each crop's border, one colour\n"
      "                      per ratio (red for the first)\n"
      "  --saliency OUT      write the fused saliency map (grey, working size)\n"
      "  --segments OUT      write the segment map (one colour per region)\n"
      "  --json              one JSON object per file on standard output (JSON\n"
      "                      Lines, output schema 2: docs/tool.md)\n"
      "\n"
      "Crops:\n"
      "  --aspect A[,A...]   the crops' shapes, W:H or WxH (repeatable; default 1:1);\n"
      "                      every ratio comes from one analysis\n"
      "  --boost X,Y,W,H     lean the crop toward this rectangle, in pixels of the\n"
      "                      upright picture (repeatable; every picture)\n"
      "  --hints FILE        per-picture boosts (with weights) and keep rectangles,\n"
      "                      JSON Lines: docs/tool.md\n"
      "  --stored-coordinates  report crops and the focus in the stored file's\n"
      "                      pixels (before its EXIF orientation), not upright\n"
      "  --model photo|seed  the analysis: photo (the default; tuned on\n"
      "                      photographs: subjects near an edge or isolated by\n"
      "                      depth of field keep their weight) or seed (the\n"
      "                      library's first model, GetLocationIC's)\n"
      "\n"
      "Resources:\n"
      "  -j, --jobs N        pictures processed at once (default: one per core)\n"
      "  --max-pixels N      refuse larger pictures (default " +
      std::to_string(kDefaultMaxPixels) + ")\n"
      "  --memory SIZE       memory the pictures processed at once share, such as\n"
      "                      512M or 4G (default: half the memory available)\n"
      "\n"
      "  -h, --help          show this help\n"
      "  -V, --version       show the version and the JSON output schema\n"
      "\n"
      "An output on an input, or two outputs on one file, is a usage error before any\n"
      "work; a picture's files appear complete or not at all; two runs writing into\n"
      "one folder take turns.\n"
      "Exit status: 0 every picture done, 1 some picture failed (each reported as\n"
      "\"FILE: reason\" on standard error; the batch goes on), 2 usage error.\n";
}

}  // namespace findrect
