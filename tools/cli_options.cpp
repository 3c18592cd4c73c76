// SPDX-License-Identifier: Apache-2.0
#include "tools/cli_options.h"

#include <cerrno>
#include <cstdlib>
#include <limits>

namespace findrect {
namespace {

// A whole decimal number in [low, high], nothing else.
bool ParseNumber(const std::string& text, long long low, long long high, long long* value) {
  if (text.empty() || !(text[0] == '-' || (text[0] >= '0' && text[0] <= '9'))) return false;
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(text.c_str(), &end, 10);
  if (errno != 0 || end != text.c_str() + text.size() || v < low || v > high) return false;
  *value = v;
  return true;
}

bool ParseBoost(const std::string& text, CropRect* rect, std::string* error) {
  long long v[4] = {0, 0, 0, 0};
  size_t start = 0;
  for (int i = 0; i < 4; ++i) {
    const size_t comma = text.find(',', start);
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
    start = comma + 1;
  }
  if (v[2] < 1 || v[3] < 1) {
    *error = "--boost '" + text + "': width and height must be at least 1";
    return false;
  }
  if (v[0] < 0 || v[1] < 0 || v[0] + v[2] > std::numeric_limits<int32_t>::max() ||
      v[1] + v[3] > std::numeric_limits<int32_t>::max()) {
    *error = "--boost '" + text + "': lies outside the picture";
    return false;
  }
  *rect = CropRect{static_cast<int32_t>(v[0]), static_cast<int32_t>(v[1]),
                   static_cast<int32_t>(v[2]), static_cast<int32_t>(v[3])};
  return true;
}

// "512M", "2G", "1048576": at least 1 MiB, at most 2^50 bytes.
bool ParseMemory(const std::string& text, uint64_t* bytes) {
  if (text.empty()) return false;
  int shift = 0;
  std::string digits = text;
  switch (text.back()) {
    case 'K': case 'k': shift = 10; break;
    case 'M': case 'm': shift = 20; break;
    case 'G': case 'g': shift = 30; break;
    default: break;
  }
  if (shift != 0) digits.pop_back();
  long long value = 0;
  if (!ParseNumber(digits, 1, (1LL << 50) >> shift, &value)) return false;
  *bytes = static_cast<uint64_t>(value) << shift;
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
    } else if (arg.compare(0, 2, "-j") == 0 && arg.size() > 2) {
      name = "-j";
      value = arg.substr(2);
      hasValue = true;
    }
    static const char* const kValued[] = {"--draw", "--crop", "--saliency", "--segments",
                                          "--boost", "-j", "--jobs", "--max-pixels", "--memory"};
    bool known = false;
    for (const char* v : kValued) known = known || name == v;
    if (!known) {
      *error = "unknown option '" + arg + "'";
      return ParseOutcome::UsageError;
    }
    if (!hasValue) {
      if (i + 1 >= argc) {
        *error = "option '" + name + "' needs a value";
        return ParseOutcome::UsageError;
      }
      value = argv[++i];
    }

    if (name == "--draw" || name == "--crop" || name == "--saliency" || name == "--segments") {
      if (value.empty()) {
        *error = "option '" + name + "' needs a file or folder name";
        return ParseOutcome::UsageError;
      }
      std::string& out = name == "--draw"   ? parsed.drawOut
                         : name == "--crop" ? parsed.cropOut
                         : name == "--saliency" ? parsed.saliencyOut
                                                : parsed.segmentsOut;
      out = value;
    } else if (name == "--boost") {
      CropRect rect{};
      if (!ParseBoost(value, &rect, error)) return ParseOutcome::UsageError;
      parsed.boosts.push_back(rect);
      parsed.boostTexts.push_back(value);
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
  *options = std::move(parsed);
  return ParseOutcome::Run;
}

std::string UsageText() {
  return "Usage: findrect [options] FILE|FOLDER...\n"
         "Finds the most salient square crop of each JPEG or PNG picture.\n"
         "Folders are searched recursively for .jpg, .jpeg and .png files.\n"
         "\n"
         "Options:\n"
         "  --json              one JSON object per file on stdout (JSON Lines)\n"
         "  --draw OUT          write the picture with the crop's red border\n"
         "  --crop OUT          write the cropped square\n"
         "  --saliency OUT      write the fused saliency map (grey, working size)\n"
         "  --segments OUT      write the segment map (one colour per region)\n"
         "                      OUT is a .png, .jpg or .jpeg file (one picture\n"
         "                      only), an existing folder, or a template such as\n"
         "                      'out/{rel}-{aspect}.png' ({name} {ext} {dir} {rel}\n"
         "                      {aspect} are the input's base name, extension,\n"
         "                      folder, path below the folder searched, ratio)\n"
         "  --boost X,Y,W,H     lean the crop toward this rectangle, in pixels of\n"
         "                      the upright picture (repeatable)\n"
         "  -j, --jobs N        pictures processed at once (default: one per core)\n"
         "  --max-pixels N      refuse larger pictures (default 250000000)\n"
         "  --memory SIZE       memory the pictures processed at once share, such\n"
         "                      as 512M or 4G (default: half the memory available)\n"
         "  -h, --help          show this help\n"
         "  -V, --version       show the version\n"
         "\n"
         "Exit status: 0 all files cropped, 1 some file failed, 2 usage error.\n";
}

}  // namespace findrect
