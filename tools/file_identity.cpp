// SPDX-License-Identifier: Apache-2.0
#include "tools/file_identity.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

namespace findrect {
namespace fs = std::filesystem;

bool IdentifyFile(const std::string& path, FileId* id) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return false;
  id->device = st.st_dev;
  id->inode = st.st_ino;
  return true;
}

std::string PathNormaliser::operator()(const std::string& path) {
  std::error_code ec;
  const fs::path absolute = fs::absolute(path, ec);
  const fs::path name = absolute.filename();
  if (ec || name.empty() || name == "." || name == "..") return NormalisedPath(path);
  const std::string folder = absolute.parent_path().string();
  auto it = folders_.find(folder);
  if (it == folders_.end()) {
    // The folder's own normalised spelling: "f/." resolves f whole.
    it = folders_.emplace(folder, NormalisedPath(folder + "/.")).first;
  }
  return (fs::path(it->second) / name).string();
}

std::string NormalisedPath(const std::string& path) {
  std::error_code ec;
  const fs::path absolute = fs::absolute(path, ec);
  if (ec) return fs::path(path).lexically_normal().string();
  const fs::path name = absolute.filename();
  // A name ending in "/", "." or ".." is a folder itself: resolve all of it.
  const bool folderForm = name.empty() || name == "." || name == "..";
  // weakly_canonical resolves ".." after the links before it, as the system
  // does; a purely lexical normalisation would not.
  const fs::path folder = fs::weakly_canonical(folderForm ? absolute : absolute.parent_path(), ec);
  if (ec) return absolute.lexically_normal().string();
  if (!folderForm) return (folder / name).string();
  std::string text = folder.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

}  // namespace findrect
