// SPDX-License-Identifier: Apache-2.0
// Telling whether two spellings name one file: what the output planning
// needs so that no output lands on an input or on another output.
#ifndef FINDRECT_TOOLS_FILE_IDENTITY_H
#define FINDRECT_TOOLS_FILE_IDENTITY_H

#include <sys/types.h>

#include <map>
#include <string>

namespace findrect {

// An existing file or folder as the system knows it, whatever its spelling
// (links followed).
struct FileId {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator<(const FileId& o) const {
    return device != o.device ? device < o.device : inode < o.inode;
  }
  bool operator==(const FileId& o) const { return device == o.device && inode == o.inode; }
};

// False when path does not exist or cannot be reached.
bool IdentifyFile(const std::string& path, FileId* id);

// The absolute spelling of path with its folder's links and "." / ".."
// resolved as far as the folder exists, and the last name kept as given
// (writing replaces that entry, not what a link there points to). Equal
// results name one entry; a file that does not exist yet gets the same
// result from "o.png", "./o.png" and "/cwd/o.png".
std::string NormalisedPath(const std::string& path);

// NormalisedPath for many names at once: each folder is resolved once, so
// planning the outputs of a large batch costs a lookup a name, not a walk of
// the file system. For use while nothing renames the folders concerned.
class PathNormaliser {
 public:
  std::string operator()(const std::string& path);

 private:
  std::map<std::string, std::string> folders_;  // absolute spelling -> resolved
};

}  // namespace findrect

#endif  // FINDRECT_TOOLS_FILE_IDENTITY_H
