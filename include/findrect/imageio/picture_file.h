// SPDX-License-Identifier: Apache-2.0
// Reading a picture file into memory, for every door that opens files by
// name (the tool, the Python package): a path may name a device, a FIFO or
// a file of any size, and none of them may block or flood the reader.
#ifndef FINDRECT_IMAGEIO_PICTURE_FILE_H
#define FINDRECT_IMAGEIO_PICTURE_FILE_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "findrect/status.h"

namespace findrect {
namespace imageio {

// What a read may take. hold (when set) is told each size the buffer is
// about to grow to, before it is allocated, so that a caller can wait for
// that much of a shared budget; maxBytes (0: no limit) refuses a larger
// file before holding or allocating it.
struct FileReadLimits {
  uint64_t maxBytes = 0;
  std::function<void(uint64_t bytes)> hold;
};

// Reads a whole regular file that starts with a picture's signature; any
// other file is refused after its first few bytes. Folders, devices and
// FIFOs are refused without blocking on them. Files whose reported size is
// wrong (0 in /proc) are read to their end all the same. On failure *bytes
// is left empty (its memory given back) and the message, one line in lower
// case, says why: kInvalidArgument for a file that is missing, no picture
// or too large, kReadFailed when the system cannot open or read it,
// kOutOfMemory when its bytes cannot be held. *systemError (when not null)
// receives the errno of a path that could not be opened (ENOENT, EACCES,
// ...) or EISDIR for a folder, and 0 for a file that was opened.
Status ReadPictureFile(const std::string& path, const FileReadLimits& limits, std::vector<uint8_t>* bytes,
                       int* systemError = nullptr);

// The bytes a picture within maxPixels pixels can take in any format the
// decoders read, with room to spare: a bound for a reader with no budget.
uint64_t MostPictureFileBytes(uint64_t maxPixels);

}  // namespace imageio
}  // namespace findrect

#endif  // FINDRECT_IMAGEIO_PICTURE_FILE_H
