// SPDX-License-Identifier: Apache-2.0
// Per-file hints for a batch: a JSON Lines manifest, one object per picture,
// as a face or product detector writes them for a whole folder:
//   {"file":"a.jpg","boosts":[{"x":10,"y":20,"width":80,"height":90,"weight":2.5}],
//    "keep":[{"x":10,"y":20,"width":80,"height":90}]}
// Rectangles are in the upright picture's pixels. The library checks and
// clips them (findrect/hints.h, which also caps how many there may be); the
// manifest only reads them.
#ifndef FINDRECT_TOOLS_HINTS_MANIFEST_H
#define FINDRECT_TOOLS_HINTS_MANIFEST_H

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

#include "findrect/hints.h"

namespace findrect {

// The longest line read (a line at both of the library's caps, with a long
// path, is under 64 KB) and the deepest nesting (a line needs 3: the object,
// its arrays, their rectangles).
constexpr size_t kMaxManifestLineBytes = size_t{1} << 20;
constexpr int kMaxManifestDepth = 8;

struct ManifestEntry {
  std::string file;      // as the line spells it
  int lineNumber = 0;    // 1-based, for messages
  Hints hints;
  std::string error;     // set when the line names a file but the rest of it is unusable
};

struct HintsManifest {
  std::string source;                  // the manifest's path, for messages
  std::vector<ManifestEntry> entries;  // in file order
  // Set, as "path:line: reason", when a line is unusable and names no file
  // that could be told apart: no picture can then be trusted to get its own
  // hints, so the manifest as a whole is refused.
  std::string error;
  // Entry indices by "file" as spelt and by its base name, in file order.
  std::unordered_map<std::string, std::vector<size_t>> byFile, byBaseName;
};

// Reads a manifest held in text. Blank lines are skipped. A line must be a
// JSON object, at most kMaxManifestLineBytes long and kMaxManifestDepth deep,
// with no key twice in one object, with a non-empty string "file". A line
// whose "file" was read but whose rest is unusable (bad JSON after it, a
// duplicate key, a bad boost or keep member, a number out of range) becomes an
// entry with an error, so that picture fails with the line number while the
// rest of the batch goes on; any other unusable line sets the manifest's error.
HintsManifest ParseHintsManifest(const std::string& text, const std::string& source);

// The hints for a picture given on the command line (or found in a folder) as
// path: the entry whose "file" is that path as spelt, else the one whose file
// has the same base name. No entry gives empty hints. Two entries that match
// equally well are an error (the manifest is ambiguous for this picture), as is
// an entry with an error. Returns false with *error set.
bool HintsForPicture(const HintsManifest& manifest, const std::string& path, Hints* hints, std::string* error);

}  // namespace findrect

#endif  // FINDRECT_TOOLS_HINTS_MANIFEST_H
