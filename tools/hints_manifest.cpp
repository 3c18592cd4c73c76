// SPDX-License-Identifier: Apache-2.0
#include "tools/hints_manifest.h"

#include <cstdint>
#include <filesystem>
#include <limits>
#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>
#include <utility>

namespace findrect {
namespace {

using nlohmann::json;

// One integer member of a rectangle, within int32_t: a detector's output is
// whole pixels, and a fraction would be a silent rounding. A number above
// int64_t's range is held unsigned and must not wrap into it.
bool ReadInt(const json& object, const char* name, int32_t* value, std::string* error) {
  const auto it = object.find(name);
  if (it == object.end()) {
    *error = std::string("missing \"") + name + "\"";
    return false;
  }
  if (!it->is_number_integer()) {
    *error = std::string("\"") + name + "\" must be a whole number";
    return false;
  }
  const bool inRange = it->is_number_unsigned()
                           ? it->get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<int32_t>::max())
                           : it->get<int64_t>() >= std::numeric_limits<int32_t>::min() &&
                                 it->get<int64_t>() <= std::numeric_limits<int32_t>::max();
  if (!inRange) {
    *error = std::string("\"") + name + "\" is out of range: " + it->dump();
    return false;
  }
  *value = static_cast<int32_t>(it->get<int64_t>());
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

// Why a line cannot be read, raised from inside the parser to stop it at once.
class LineFault : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// nlohmann's messages start with "[json.exception.parse_error.101] "; the
// reason is what follows.
std::string Reason(const std::exception& e) {
  const std::string what = e.what();
  const size_t close = what.find("] ");
  return what.compare(0, 1, "[") == 0 && close != std::string::npos ? what.substr(close + 2) : what;
}

// Parses one line, refusing nesting deeper than kMaxManifestDepth as soon as
// it opens (a line of a million '[' would otherwise build a million arrays)
// and a key seen twice in one object (which of the two was meant is
// unknowable). *file is set as soon as the object's "file" string is read, so
// that a fault later in the line can still be laid at its picture's door.
// Throws LineFault or nlohmann's exceptions.
json ParseLine(const std::string& line, std::string* file) {
  std::vector<std::set<std::string>> keys;  // of each open object
  bool fileNext = false;
  const json::parser_callback_t check = [&](int depth, json::parse_event_t event, json& parsed) {
    switch (event) {
      case json::parse_event_t::object_start:
      case json::parse_event_t::array_start:
        if (depth >= kMaxManifestDepth) {
          throw LineFault("nested deeper than " + std::to_string(kMaxManifestDepth) + " levels");
        }
        if (event == json::parse_event_t::object_start) keys.emplace_back();
        break;
      case json::parse_event_t::object_end:
        keys.pop_back();
        break;
      case json::parse_event_t::key: {
        const std::string& key = parsed.get_ref<const std::string&>();
        fileNext = depth == 1 && key == "file";
        if (!keys.back().insert(key).second) {
          if (fileNext) file->clear();  // two pictures named: the line belongs to neither
          throw LineFault("duplicate key \"" + key + "\"");
        }
        break;
      }
      case json::parse_event_t::value:
        if (fileNext && depth == 1 && parsed.is_string()) *file = parsed.get<std::string>();
        fileNext = false;
        break;
      default:
        break;
    }
    return true;
  };
  return json::parse(line, check);
}

}  // namespace

HintsManifest ParseHintsManifest(const std::string& text, const std::string& source) {
  HintsManifest manifest;
  manifest.source = source;
  size_t start = 0;
  int lineNumber = 0;
  while (start <= text.size() && manifest.error.empty()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    ++lineNumber;
    const size_t length = end - start;
    const size_t lineStart = start;
    start = end + 1;
    const std::string where = source + ":" + std::to_string(lineNumber) + ": ";
    if (length > kMaxManifestLineBytes) {
      manifest.error = where + "line of " + std::to_string(length) + " bytes, longer than the " +
                       std::to_string(kMaxManifestLineBytes) + " allowed";
      break;
    }
    std::string line = text.substr(lineStart, length);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find_first_not_of(" \t") == std::string::npos) {
      if (end == text.size()) break;
      continue;
    }
    ManifestEntry entry;
    entry.lineNumber = lineNumber;
    json parsed;
    std::string fault;
    try {
      parsed = ParseLine(line, &entry.file);
      if (!parsed.is_object()) {
        fault = "not a JSON object";
      } else if (!parsed.contains("file") || !parsed["file"].is_string() || entry.file.empty()) {
        entry.file.clear();
        fault = "no \"file\" string";
      }
    } catch (const std::exception& e) {  // LineFault, or nlohmann's parse and range errors
      fault = Reason(e);
    }
    if (fault.empty() && !ReadHints(parsed, &entry.hints, &fault)) entry.hints = Hints{};
    if (!fault.empty()) {
      if (entry.file.empty()) {
        manifest.error = where + fault;
        break;
      }
      entry.hints = Hints{};
      entry.error = "hints " + where + fault;
    }
    const size_t index = manifest.entries.size();
    manifest.byFile[entry.file].push_back(index);
    manifest.byBaseName[BaseName(entry.file)].push_back(index);
    manifest.entries.push_back(std::move(entry));
    if (end == text.size()) break;
  }
  return manifest;
}

bool HintsForPicture(const HintsManifest& manifest, const std::string& path, Hints* hints, std::string* error) {
  *hints = Hints{};
  // The path as spelt wins over a base name; within one kind, two are a conflict.
  const std::unordered_map<std::string, std::vector<size_t>>* const indexes[2] = {&manifest.byFile,
                                                                                 &manifest.byBaseName};
  const std::string keys[2] = {path, BaseName(path)};
  for (int pass = 0; pass < 2; ++pass) {
    const auto found = indexes[pass]->find(keys[pass]);
    if (found == indexes[pass]->end()) continue;
    const std::vector<size_t>& matches = found->second;
    if (matches.size() > 1) {
      *error = "hints " + manifest.source + ": lines " +
               std::to_string(manifest.entries[matches[0]].lineNumber) + " and " +
               std::to_string(manifest.entries[matches[1]].lineNumber) + " both match this picture";
      return false;
    }
    const ManifestEntry& entry = manifest.entries[matches[0]];
    if (!entry.error.empty()) {
      *error = entry.error;
      return false;
    }
    *hints = entry.hints;
    return true;
  }
  return true;
}

}  // namespace findrect
