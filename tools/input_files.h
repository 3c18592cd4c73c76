// SPDX-License-Identifier: Apache-2.0
// Finding the pictures named on the command line and reading them.
#ifndef FINDRECT_TOOLS_INPUT_FILES_H
#define FINDRECT_TOOLS_INPUT_FILES_H

#include <cstdint>
#include <string>
#include <vector>

namespace findrect {

// One picture to process. A non-empty error means the entry is already known
// to be bad (a missing file, an unreadable or empty folder) and is reported
// in its place in the batch.
struct InputFile {
  std::string path;
  std::string error;
};

// True for names ending in .jpg, .jpeg or .png (and .webp, .heic, .heif,
// .avif, .tif, .tiff where those formats are built), in any case.
bool HasPictureExtension(const std::string& name);

// Expands the arguments in order: a folder becomes the pictures under it,
// found by HasPictureExtension, recursing into subfolders and sorted by name
// within each folder (symbolic links to folders are not followed); anything
// else is taken as a picture whatever its name. A folder with no picture
// under it is an error entry.
std::vector<InputFile> CollectInputs(const std::vector<std::string>& args);

// Reads a whole regular file. Folders, devices and FIFOs are refused without
// blocking on them.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* bytes, std::string* error);

}  // namespace findrect

#endif  // FINDRECT_TOOLS_INPUT_FILES_H
