// SPDX-License-Identifier: Apache-2.0
#include "tools/input_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <limits>
#include <filesystem>
#include <system_error>

#include "findrect/imageio/image_decode.h"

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

std::string Reason(int err) { return Reason(std::error_code(err, std::generic_category())); }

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

// Reads until size bytes are in or the file ends; *got says how many came.
bool ReadUpTo(int fd, uint8_t* data, size_t size, size_t* got, std::string* error) {
  *got = 0;
  while (*got < size) {
    const ssize_t n = read(fd, data + *got, size - *got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *error = "cannot read: " + Reason(errno);
      return false;
    }
    if (n == 0) break;
    *got += static_cast<size_t>(n);
  }
  return true;
}

// Not a picture: kInvalidArgument; the system failed to read it:
// kReadFailed; no memory for its bytes: kOutOfMemory.
Status ReadOpenPicture(int fd, std::vector<uint8_t>* bytes, MemoryReservation* reservation) {
  auto refuse = [](const char* why) { return Status(StatusCode::kInvalidArgument, why); };
  std::string why;
  auto readFailed = [&why] { return Status(StatusCode::kReadFailed, why); };
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    return refuse(S_ISDIR(st.st_mode) ? "is a folder, not a picture" : "not a regular file");
  }
  // The signature first: a file that is no picture is refused without
  // reading, or holding, the rest of it, however large it is.
  uint8_t head[imageio::kSignatureBytes];
  size_t got = 0;
  if (!ReadUpTo(fd, head, sizeof head, &got, &why)) return readFailed();
  if (got == 0) {
    return refuse("empty file");
  }
  if (!imageio::HasPictureSignature(head, got)) {
    return refuse(imageio::kNotAPictureReason);
  }
  if (static_cast<uint64_t>(st.st_size) > std::numeric_limits<size_t>::max()) {
    return refuse("too large to read on this system");
  }
  try {
    // The size the system reports is only a first guess: /proc and some
    // other file systems report 0, and a file may grow while it is read.
    size_t size = std::max<size_t>(got, static_cast<size_t>(st.st_size));
    if (reservation != nullptr) reservation->Hold(size);
    bytes->resize(size);
    std::memcpy(bytes->data(), head, got);
    size_t done = got;
    for (;;) {
      size_t more = 0;
      if (!ReadUpTo(fd, bytes->data() + done, size - done, &more, &why)) return readFailed();
      done += more;
      if (done < size) break;
      uint8_t probe[4096];
      if (!ReadUpTo(fd, probe, sizeof probe, &more, &why)) return readFailed();
      if (more == 0) break;
      size = std::max<size_t>(2 * size, 64 << 10);
      if (reservation != nullptr) reservation->Hold(size);
      bytes->resize(size);
      std::memcpy(bytes->data() + done, probe, more);
      done += more;
    }
    bytes->resize(done);
  } catch (const std::bad_alloc&) {
    return Status(StatusCode::kOutOfMemory, "not enough memory to read the file");
  }
  return Status::Ok();
}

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

Status ReadPictureFile(const std::string& path, std::vector<uint8_t>* bytes, MemoryReservation* reservation) {
  bytes->clear();
  // O_NONBLOCK keeps a FIFO from blocking the open; the fstat below refuses it.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    const int err = errno;
    if (err == ENOENT) return Status(StatusCode::kInvalidArgument, "no such file");
    return Status(err == ENOMEM ? StatusCode::kOutOfMemory : StatusCode::kReadFailed, Reason(err));
  }
  Status status = ReadOpenPicture(fd, bytes, reservation);
  close(fd);
  if (!status.ok()) std::vector<uint8_t>().swap(*bytes);
  return status;
}

}  // namespace findrect
