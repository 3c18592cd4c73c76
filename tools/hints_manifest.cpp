// SPDX-License-Identifier: Apache-2.0
#include "tools/hints_manifest.h"

#include <cmath>
#include <filesystem>
#include <limits>
#include <nlohmann/json.hpp>
#include <utility>

namespace findrect {
namespace {

using nlohmann::json;

// One integer member of a rectangle, within int32_t: a detector's output is
// whole pixels, and a fraction would be a silent rounding.
bool ReadInt(const json& object, const char* name, int32_t* value, std::string* error) {
  const auto it = object.find(name);
  if (it == object.end()) {
    *error = std::string("missing \"") + name + "\"";
    return false;
  }
  // A value written as 10.0 is parsed as floating point, so it is refused here even though it has
  // no fraction.
  if (!it->is_number_integer()) {
    *error = std::string("\"") + name + "\" must be a whole number";
    return false;
  }
  // Held in 64 bits so that 2147483648, one past the largest int32_t, is still seen as too large
  // before the narrowing cast.
  const int64_t v = it->get<int64_t>();
  if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) {
    *error = std::string("\"") + name + "\" is out of range";
    return false;
  }
  *value = static_cast<int32_t>(v);
  return true;
}

bool ReadRect(const json& object, CropRect* rect, std::string* error) {
  if (!object.is_object()) {
    *error = "a rectangle must be an object with x, y, width and height";
    return false;
  }
  // The chain stops at the first bad member, so the error names that one and rect may be left
  // partly filled. Zero or negative sizes pass.
  return ReadInt(object, "x", &rect->x, error) && ReadInt(object, "y", &rect->y, error) &&
         ReadInt(object, "width", &rect->width, error) && ReadInt(object, "height", &rect->height, error);
}

// Both members are optional. Rectangles are appended as they are read, so after a failure hints
// still holds the ones before the bad one; the caller must discard them.
bool ReadHints(const json& line, Hints* hints, std::string* error) {
  if (const auto boosts = line.find("boosts"); boosts != line.end()) {
    if (!boosts->is_array()) {
      *error = "\"boosts\" must be an array";
      return false;
    }
    for (size_t i = 0; i < boosts->size(); ++i) {
      const json& b = (*boosts)[i];
      Boost boost;
      std::string why;
      if (!ReadRect(b, &boost.rect, &why)) {
        *error = "boost " + std::to_string(i + 1) + ": " + why;
        return false;
      }
      // ReadRect has already shown that b is an object. Without a weight, the boost keeps the
      // default of Boost.
      if (const auto w = b.find("weight"); w != b.end()) {
        if (!w->is_number()) {
          *error = "boost " + std::to_string(i + 1) + ": \"weight\" must be a number";
          return false;
        }
        boost.weight = w->get<double>();  // its range is the library's rule
      }
      hints->boosts.push_back(boost);
    }
  }
  if (const auto keep = line.find("keep"); keep != line.end()) {
    if (!keep->is_array()) {
      *error = "\"keep\" must be an array";
      return false;
    }
    for (size_t i = 0; i < keep->size(); ++i) {
      CropRect rect{0, 0, 0, 0};
      std::string why;
      if (!ReadRect((*keep)[i], &rect, &why)) {
        *error = "keep " + std::to_string(i + 1) + ": " + why;
        return false;
      }
      hints->keep.push_back(rect);
    }
  }
  return true;
}

std::string BaseName(const std::string& path) {
  return std::filesystem::path(path).filename().string();
}

}  // namespace

HintsManifest ParseHintsManifest(const std::string& text, const std::string& source) {
  HintsManifest manifest;
  manifest.source = source;
  size_t start = 0;
  int lineNumber = 0;
  // With text ending in a newline, start reaches text.size() and one last empty line is read, then
  // dropped as blank. Empty text takes the same path and gives no entries.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    // Counted before the blank test, so skipped lines still count and messages match an editor's
    // numbering.
    ++lineNumber;
    std::string line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find_first_not_of(" \t") == std::string::npos) {
      if (end == text.size()) break;
      continue;
    }
    const std::string where = source + ":" + std::to_string(lineNumber) + ": ";
    const json parsed = json::parse(line, nullptr, /*allow_exceptions=*/false);
    // A failed parse yields a discarded value instead of an exception. In the next test, contains
    // must come before the lookups, because a const json may not be indexed by an absent key.
    if (parsed.is_discarded()) {
      manifest.warnings.push_back(where + "not valid JSON; line ignored");
    } else if (!parsed.is_object() || !parsed.contains("file") || !parsed["file"].is_string() ||
               parsed["file"].get<std::string>().empty()) {
      manifest.warnings.push_back(where + "no \"file\" string; line ignored");
    } else {
      ManifestEntry entry;
      entry.file = parsed["file"].get<std::string>();
      entry.lineNumber = lineNumber;
      std::string why;
      if (!ReadHints(parsed, &entry.hints, &why)) {
        // Drops the rectangles read before the failure. The error then reads like: hints
        // m.jsonl:3: boost 2: missing "width".
        entry.hints = Hints{};
        entry.error = "hints " + where + why;
      }
      manifest.entries.push_back(std::move(entry));
    }
    if (end == text.size()) break;
  }
  return manifest;
}

bool HintsForPicture(const HintsManifest& manifest, const std::string& path, Hints* hints, std::string* error) {
  *hints = Hints{};
  // The path as spelt wins over a base name; within one kind, two are a conflict.
  for (int pass = 0; pass < 2; ++pass) {
    // Starts afresh in each pass. For in/a.jpg, an entry in/a.jpg wins in the first pass and
    // out/a.jpg is never compared; with only a.jpg and out/a.jpg, the second pass matches both and
    // fails.
    const ManifestEntry* found = nullptr;
    for (const ManifestEntry& e : manifest.entries) {
      const bool match = pass == 0 ? e.file == path : BaseName(e.file) == BaseName(path);
      if (!match) continue;
      if (found != nullptr) {
        *error = "hints " + manifest.source + ": lines " + std::to_string(found->lineNumber) + " and " +
                 std::to_string(e.lineNumber) + " both match this picture";
        return false;
      }
      // The scan goes on after a match, since only a full pass can reveal a second one.
      found = &e;
    }
    if (found != nullptr) {
      // An unusable entry that matches as spelt fails the picture at once; it does not fall back
      // to a base name match.
      if (!found->error.empty()) {
        *error = found->error;
        return false;
      }
      *hints = found->hints;
      return true;
    }
  }
  return true;
}

}  // namespace findrect
