// SPDX-License-Identifier: Apache-2.0
// Taking turns with other findrect runs that write into the same folders.
#ifndef FINDRECT_TOOLS_OUTPUT_LOCK_H
#define FINDRECT_TOOLS_OUTPUT_LOCK_H

#include <string>
#include <vector>

#include "tools/crop_picture.h"

namespace findrect {

// Advisory locks (flock) on the folders a run writes into, held until it is
// destroyed, so that two runs writing one folder at once take turns instead
// of mixing their outputs. Each output's folder is locked for writing (the
// nearest folder that exists, for one still to be made), and every folder
// above it for reading, so that a run writing files into a folder also waits
// for a run that makes folders in it. Folders are locked in the order of
// their resolved names, the same in every run, so two runs never wait for
// each other at once. A folder that cannot be opened is not locked.
class OutputFolderLock {
 public:
  OutputFolderLock() = default;
  OutputFolderLock(const OutputFolderLock&) = delete;
  OutputFolderLock& operator=(const OutputFolderLock&) = delete;
  ~OutputFolderLock();

  // Locks the folders of every file in plan, waiting for other runs (and
  // saying so once on stderr) as long as they hold them.
  void Take(const std::vector<OutputNames>& plan);

 private:
  std::vector<int> fds_;
};

}  // namespace findrect

#endif  // FINDRECT_TOOLS_OUTPUT_LOCK_H
