// SPDX-License-Identifier: Apache-2.0
#include "tools/input_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace findrect {
namespace fs = std::filesystem;
namespace {

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// The system's text for an error, thread-safe, starting in lower case.
std::string Reason(const std::error_code& ec) {
  std::string text = ec.message();
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

std::string Join(const std::string& folder, const std::string& name) {
  return (!folder.empty() && folder.back() == '/') ? folder + name : folder + "/" + name;
}

// Appends the pictures under folder; returns how many it found.
size_t CollectFolder(const std::string& folder, std::vector<InputFile>* out) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) {
    out->push_back({folder, "cannot read folder: " + Reason(ec)});
    return 0;
  }
  struct Entry {
    std::string name;
    bool isFolder;
  };
  std::vector<Entry> entries;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code typeEc;
    const bool isFolder = it->symlink_status(typeEc).type() == fs::file_type::directory;
    entries.push_back({it->path().filename().string(), isFolder});
  }
  if (ec) {
    out->push_back({folder, "cannot read folder: " + Reason(ec)});
    return 0;
  }
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return a.name < b.name; });
  size_t found = 0;
  for (const Entry& e : entries) {
    const std::string path = Join(folder, e.name);
    if (e.isFolder) {
      found += CollectFolder(path, out);
    } else if (HasPictureExtension(e.name)) {
      out->push_back({path, std::string()});
      ++found;
    }
  }
  return found;
}

#ifdef FINDRECT_HAVE_EXTRA_FORMATS
constexpr const char* kPictureExtensions = ".jpg, .jpeg, .png, .webp, .heic, .heif, .avif, .tif, .tiff";
#else
constexpr const char* kPictureExtensions = ".jpg, .jpeg, .png";
#endif

}  // namespace

bool HasPictureExtension(const std::string& name) {
  const size_t dot = name.find_last_of('.');
  if (dot == std::string::npos || name.find('/', dot) != std::string::npos) return false;
  const std::string ext = Lower(name.substr(dot + 1));
  static const char* const kExtensions[] = {"jpg", "jpeg", "png",
#ifdef FINDRECT_HAVE_EXTRA_FORMATS
                                            "webp", "heic", "heif", "avif", "tif", "tiff",
#endif
  };
  for (const char* e : kExtensions) {
    if (ext == e) return true;
  }
  return false;
}

std::vector<InputFile> CollectInputs(const std::vector<std::string>& args) {
  std::vector<InputFile> out;
  for (const std::string& arg : args) {
    std::error_code ec;
    const fs::file_status status = fs::status(arg, ec);
    if (status.type() == fs::file_type::directory) {
      const size_t before = out.size();
      if (CollectFolder(arg, &out) == 0 && out.size() == before) {
        out.push_back({arg, std::string("no picture files (") + kPictureExtensions + ") in this folder"});
      }
    } else {
      out.push_back({arg, std::string()});  // missing files fail when read, in their place
    }
  }
  return out;
}

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* bytes, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  // O_NONBLOCK keeps a FIFO from blocking the open; the fstat below refuses it.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    const int err = errno;
    return fail(err == ENOENT ? std::string("no such file") : Reason(std::error_code(err, std::generic_category())));
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const bool isFolder = S_ISDIR(st.st_mode);
    close(fd);
    return fail(isFolder ? "is a folder, not a picture" : "not a regular file");
  }
  bytes->clear();
  try {
    bytes->resize(static_cast<size_t>(st.st_size));
  } catch (const std::bad_alloc&) {
    close(fd);
    return fail("not enough memory to read the file");
  }
  size_t done = 0;
  while (done < bytes->size()) {
    const ssize_t n = read(fd, bytes->data() + done, bytes->size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int err = errno;
      close(fd);
      return fail("cannot read: " + Reason(std::error_code(err, std::generic_category())));
    }
    if (n == 0) break;  // the file shrank while being read
    done += static_cast<size_t>(n);
  }
  bytes->resize(done);
  close(fd);
  return true;
}

}  // namespace findrect
