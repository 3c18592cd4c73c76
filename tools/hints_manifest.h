// SPDX-License-Identifier: Apache-2.0
// Per-file hints for a batch: a JSON Lines manifest, one object per picture,
// as a face or product detector writes them for a whole folder:
//   {"file":"a.jpg","boosts":[{"x":10,"y":20,"width":80,"height":90,"weight":2.5}],
//    "keep":[{"x":10,"y":20,"width":80,"height":90}]}
// Rectangles are in the upright picture's pixels. The library checks and
// clips them (findrect/hints.h); the manifest only reads them.
#ifndef FINDRECT_TOOLS_HINTS_MANIFEST_H
#define FINDRECT_TOOLS_HINTS_MANIFEST_H

#include <map>
#include <string>
#include <vector>

#include "findrect/hints.h"

namespace findrect {

struct ManifestEntry {
  std::string file;      // as the line spells it
  int lineNumber = 0;    // 1-based, for messages
  Hints hints;
  std::string error;     // set when the line names a file but its hints are unusable
};

struct HintsManifest {
  std::string source;                  // the manifest's path, for messages
  std::vector<ManifestEntry> entries;  // in file order
  std::vector<std::string> warnings;   // lines that name no file at all, as "path:line: reason"
};

// Reads a manifest held in text. Blank lines are skipped. A line that is not a
// JSON object with a string "file" cannot be matched to any picture: it becomes
// a warning and touches nothing else. A line that names a file but has a bad
// boost or keep member becomes an entry with an error, so that picture fails
// with the reason while the rest of the batch goes on.
HintsManifest ParseHintsManifest(const std::string& text, const std::string& source);

// The hints for a picture given on the command line (or found in a folder) as
// path: the entry whose "file" is that path as spelt, else the one whose file
// has the same base name. No entry gives empty hints. Two entries that match
// equally well are an error (the manifest is ambiguous for this picture), as is
// an entry with an error. Returns false with *error set.
bool HintsForPicture(const HintsManifest& manifest, const std::string& path, Hints* hints, std::string* error);

}  // namespace findrect

#endif  // FINDRECT_TOOLS_HINTS_MANIFEST_H
