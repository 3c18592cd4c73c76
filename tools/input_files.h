// SPDX-License-Identifier: Apache-2.0
// Finding the pictures named on the command line (imageio/picture_file reads them).
#ifndef FINDRECT_TOOLS_INPUT_FILES_H
#define FINDRECT_TOOLS_INPUT_FILES_H

#include <string>
#include <vector>

#include "tools/file_identity.h"

namespace findrect {

// One picture to process. A non-empty error means the entry is already known
// to be bad (a missing file, an unreadable or empty folder) and is reported
// in its place in the batch.
struct InputFile {
  std::string path;
  std::string error;
  // For a picture found in a folder named on the command line, its path
  // below that folder ("a/x.jpg"); empty for one named itself.
  std::string below;
};

// True for names ending in .jpg, .jpeg or .png (and .webp, .heic, .heif,
// .avif, .tif, .tiff where those formats are built), in any case.
bool HasPictureExtension(const std::string& name);

// Expands the arguments in order: a folder becomes the pictures under it,
// found by HasPictureExtension, recursing into subfolders and sorted by name
// within each folder (symbolic links to folders are not followed); anything
// else is taken as a picture whatever its name. Subfolders in skip (the
// run's own output folders) are left out. A folder with no picture under it,
// a folder that cannot be listed and an entry whose kind cannot be read (a
// path too long for the system, say) are error entries: nothing is passed
// over in silence.
std::vector<InputFile> CollectInputs(const std::vector<std::string>& args, const std::vector<FileId>& skip);

}  // namespace findrect

#endif  // FINDRECT_TOOLS_INPUT_FILES_H
