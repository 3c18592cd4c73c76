// SPDX-License-Identifier: Apache-2.0
#include "tools/standard_input.h"

#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <new>

namespace findrect {

Status ReadStandardInput(uint64_t maxBytes, std::vector<uint8_t>* bytes) {
  if (isatty(STDIN_FILENO) == 1) {
    return Status(StatusCode::kInvalidArgument, "standard input is a terminal, not a picture");
  }
  bytes->clear();
  constexpr size_t kChunk = 1 << 16;
  try {
    while (true) {
      const size_t done = bytes->size();
      if (done > maxBytes) {
        bytes->clear();
        return Status(StatusCode::kInvalidArgument,
                      "standard input holds more than " + std::to_string(maxBytes) + " bytes");
      }
      bytes->resize(done + kChunk);
      const ssize_t n = read(STDIN_FILENO, bytes->data() + done, kChunk);
      if (n < 0 && errno == EINTR) {
        bytes->resize(done);
        continue;
      }
      if (n < 0) {
        const int err = errno;
        bytes->clear();
        return Status(StatusCode::kReadFailed, "cannot read standard input: " + std::generic_category().message(err));
      }
      bytes->resize(done + static_cast<size_t>(n));
      if (n == 0) return Status::Ok();
    }
  } catch (const std::bad_alloc&) {
    bytes->clear();
    return Status(StatusCode::kOutOfMemory, "not enough memory to read standard input");
  }
}

}  // namespace findrect
