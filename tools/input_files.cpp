// SPDX-License-Identifier: Apache-2.0
#include "tools/input_files.h"

#include <algorithm>
#include <cctype>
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

bool Skipped(const std::string& folder, const std::vector<FileId>& skip) {
  FileId id;
  return IdentifyFile(folder, &id) && std::find(skip.begin(), skip.end(), id) != skip.end();
}

struct Entry {
  std::string name;
  bool isFolder;
  std::string error;
};

// One folder's entries in name order; false with the reason when the folder
// cannot be listed at all. An entry whose kind is unknown may be a folder of
// pictures: it carries its reason rather than being passed over.
bool ListFolder(const std::string& folder, std::vector<Entry>* entries, std::string* error) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) {
    *error = "cannot read folder: " + Reason(ec);
    return false;
  }
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code typeEc;
    const fs::file_type type = it->symlink_status(typeEc).type();
    entries->push_back({it->path().filename().string(), type == fs::file_type::directory,
                        typeEc ? "cannot open: " + Reason(typeEc) : std::string()});
  }
  std::sort(entries->begin(), entries->end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
  if (ec) *error = "cannot read folder: " + Reason(ec);  // the entries listed before still count
  return true;
}

// Appends the pictures under root, depth first in name order, and an error
// entry for each entry that cannot be listed or told apart; returns how many
// entries it added. The walk keeps its own stack: a tree thousands of folders
// deep must not exhaust the thread's.
size_t CollectFolder(const std::string& root, const std::vector<FileId>& skip, std::vector<InputFile>* out) {
  struct Level {
    std::string folder;
    std::string below;
    std::vector<Entry> entries;
    size_t next = 0;
  };
  size_t found = 0;
  std::vector<Level> stack;
  auto enter = [&](const std::string& folder, const std::string& below) {
    Level level{folder, below, {}, 0};
    std::string error;
    const bool listed = ListFolder(folder, &level.entries, &error);
    if (!error.empty()) {
      out->push_back({folder, error, below});
      ++found;
    }
    if (listed) stack.push_back(std::move(level));
  };
  enter(root, std::string());
  while (!stack.empty()) {
    Level& level = stack.back();
    if (level.next == level.entries.size()) {
      stack.pop_back();
      continue;
    }
    const Entry& e = level.entries[level.next++];
    const std::string path = Join(level.folder, e.name);
    const std::string name = level.below.empty() ? e.name : level.below + "/" + e.name;
    if (!e.error.empty()) {
      out->push_back({path, e.error, name});
      ++found;
    } else if (e.isFolder) {
      if (!Skipped(path, skip)) enter(path, name);  // may move level: not used after this
    } else if (HasPictureExtension(e.name)) {
      out->push_back({path, std::string(), name});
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

std::vector<InputFile> CollectInputs(const std::vector<std::string>& args, const std::vector<FileId>& skip) {
  std::vector<InputFile> out;
  for (const std::string& arg : args) {
    std::error_code ec;
    const fs::file_status status = fs::status(arg, ec);
    if (status.type() == fs::file_type::directory) {
      if (CollectFolder(arg, skip, &out) == 0) {
        out.push_back({arg, std::string("no picture files (") + kPictureExtensions + ") in this folder", std::string()});
      }
    } else {
      out.push_back({arg, std::string(), std::string()});  // missing files fail when read, in their place
    }
  }
  return out;
}

}  // namespace findrect
