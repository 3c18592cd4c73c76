// SPDX-License-Identifier: Apache-2.0
#include "findrect/imageio/picture_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <limits>
#include <new>
#include <system_error>

#include "findrect/imageio/image_decode.h"

namespace findrect {
namespace imageio {
namespace {

// The system's text for an error, thread-safe, starting in lower case.
std::string Reason(int err) {
  std::string text = std::generic_category().message(err);
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

// Reads until size bytes are in or the file ends; *got says how many came.
bool ReadUpTo(int fd, uint8_t* data, size_t size, size_t* got, std::string* why) {
  *got = 0;
  while (*got < size) {
    const ssize_t n = read(fd, data + *got, size - *got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *why = "cannot read: " + Reason(errno);
      return false;
    }
    if (n == 0) break;
    *got += static_cast<size_t>(n);
  }
  return true;
}

std::string TooLarge(uint64_t maxBytes) {
  return "file holds more than " + std::to_string(maxBytes) + " bytes, more than a picture within the pixel limit";
}

// Grows *bytes to size, telling the limits first; false (with *why) when the
// size is over the limit.
bool Grow(size_t size, const FileReadLimits& limits, std::vector<uint8_t>* bytes, std::string* why) {
  if (limits.maxBytes != 0 && size > limits.maxBytes) {
    *why = TooLarge(limits.maxBytes);
    return false;
  }
  if (limits.hold) limits.hold(size);
  bytes->resize(size);
  return true;
}

// A file that is no picture (or too large) is kInvalidArgument, one the
// system fails to read kReadFailed, one whose bytes cannot be held
// kOutOfMemory.
Status ReadOpenPicture(int fd, const FileReadLimits& limits, std::vector<uint8_t>* bytes, int* systemError) {
  auto refuse = [](const std::string& why) { return Status(StatusCode::kInvalidArgument, why); };
  std::string why;
  auto readFailed = [&why] { return Status(StatusCode::kReadFailed, why); };
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    why = "cannot read: " + Reason(errno);
    return readFailed();
  }
  if (!S_ISREG(st.st_mode)) {
    // Named for what it is, links followed: a link to /dev/zero is a device.
    if (S_ISDIR(st.st_mode)) *systemError = EISDIR;
    return refuse(S_ISDIR(st.st_mode)                          ? "is a folder, not a picture"
                  : S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ? "is a device, not a picture file"
                  : S_ISFIFO(st.st_mode)                       ? "is a named pipe (FIFO), not a picture file"
                  : S_ISSOCK(st.st_mode)                       ? "is a socket, not a picture file"
                                                               : "not a regular file");
  }
  // The signature first: a file that is no picture is refused without
  // reading, or holding, the rest of it, however large it is.
  uint8_t head[kSignatureBytes];
  size_t got = 0;
  if (!ReadUpTo(fd, head, sizeof head, &got, &why)) return readFailed();
  if (got == 0) return refuse("empty file");
  if (!HasPictureSignature(head, got)) return refuse(kNotAPictureReason);
  if (static_cast<uint64_t>(st.st_size) > std::numeric_limits<size_t>::max()) {
    return refuse("too large to read on this system");
  }
  try {
    // The size the system reports is only a first guess: /proc and some
    // other file systems report 0, and a file may grow while it is read.
    size_t size = std::max<size_t>(got, static_cast<size_t>(st.st_size));
    if (!Grow(size, limits, bytes, &why)) return refuse(why);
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
      if (limits.maxBytes != 0) size = static_cast<size_t>(std::min<uint64_t>(size, limits.maxBytes + 1));
      if (!Grow(size, limits, bytes, &why)) return refuse(why);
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

Status ReadPictureFile(const std::string& path, const FileReadLimits& limits, std::vector<uint8_t>* bytes,
                       int* systemError) {
  bytes->clear();
  int error = 0;
  Status status;
  // O_NONBLOCK keeps a FIFO from blocking the open; the fstat refuses it.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    error = errno;
    const StatusCode code = error == ENOMEM               ? StatusCode::kOutOfMemory
                            : error == ENOENT || error == ENOTDIR ? StatusCode::kInvalidArgument
                                                                   : StatusCode::kReadFailed;
    status = Status(code, error == ENOENT ? std::string("no such file") : Reason(error));
  } else {
    status = ReadOpenPicture(fd, limits, bytes, &error);
    close(fd);
  }
  if (!status.ok()) std::vector<uint8_t>().swap(*bytes);
  if (systemError != nullptr) *systemError = status.ok() ? 0 : error;
  return status;
}

uint64_t MostPictureFileBytes(uint64_t maxPixels) {
  // A picture within the limit compresses to far less than 8 bytes a pixel
  // (an uncompressed 16-bit RGBA TIFF takes 8), with a megabyte for metadata.
  return maxPixels * 8 + (uint64_t{1} << 20);
}

}  // namespace imageio
}  // namespace findrect
