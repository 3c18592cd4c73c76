// SPDX-License-Identifier: Apache-2.0
#include "tools/output_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <system_error>

#include "tools/file_identity.h"
#include "tools/report_lines.h"

namespace findrect {
namespace fs = std::filesystem;
namespace {

// More folders than this (a template writing beside every input of a large
// tree) are locked through the one folder that holds them all, so that the
// locks never take the descriptors the run needs for its files.
constexpr size_t kMostFolders = 64;

bool IsFolder(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

// The nearest folder of path's that exists: path itself, or above it.
fs::path ExistingFolder(fs::path folder) {
  while (!IsFolder(folder) && folder.has_relative_path()) folder = folder.parent_path();
  return folder;
}

fs::path CommonFolder(const std::set<std::string>& folders) {
  fs::path common = *folders.begin();
  for (const std::string& f : folders) {
    fs::path shared;
    auto a = common.begin();
    for (auto b = fs::path(f).begin(); a != common.end() && b != fs::path(f).end() && *a == *b; ++a, ++b) {
      shared /= *a;
    }
    common = shared;
  }
  return common.empty() ? fs::path("/") : common;
}

}  // namespace

OutputFolderLock::~OutputFolderLock() {
  for (int fd : fds_) close(fd);
}

void OutputFolderLock::Take(const std::vector<OutputNames>& plan) {
  PathNormaliser normalised;
  std::set<std::string> written;  // resolved folders that receive files
  for (const OutputNames& n : plan) {
    std::vector<const std::string*> files = {&n.draw, &n.saliency, &n.segments};
    for (const std::string& c : n.crops) files.push_back(&c);
    for (const std::string* f : files) {
      if (f->empty() || *f == kStandardStream) continue;
      written.insert(ExistingFolder(fs::path(normalised(*f)).parent_path()).string());
    }
  }
  if (written.empty()) return;
  if (written.size() > kMostFolders) written = {CommonFolder(written).string()};
  std::map<std::string, bool> locks;  // folder -> for writing; std::map keeps the one order
  for (const std::string& folder : written) {
    locks[folder] = true;
    for (fs::path up = fs::path(folder).parent_path(); !up.empty(); up = up.parent_path()) {
      locks.emplace(up.string(), false);
      if (!up.has_relative_path()) break;
    }
  }
  bool said = false;
  for (const auto& [folder, exclusive] : locks) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) continue;
    const int mode = exclusive ? LOCK_EX : LOCK_SH;
    if (flock(fd, mode | LOCK_NB) != 0) {
      if (errno == EWOULDBLOCK) {
        if (!said) {
          std::fprintf(stderr, "findrect: waiting for another findrect run that writes into %s\n",
                       PrintableText(folder).c_str());
          std::fflush(stderr);
          said = true;
        }
        int rc;
        while ((rc = flock(fd, mode)) != 0 && errno == EINTR) {
        }
        if (rc != 0) {
          close(fd);
          continue;
        }
      } else {
        close(fd);  // a file system without locks: nothing to take turns with
        continue;
      }
    }
    fds_.push_back(fd);
  }
}

}  // namespace findrect
