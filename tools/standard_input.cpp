// SPDX-License-Identifier: Apache-2.0
#include "tools/standard_input.h"

#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <new>

namespace findrect {

// Reads standard input to its end in 64 KiB steps straight into the tail of the caller's vector,
// and empties the vector if reading fails, the limit is passed or memory runs out.
bool ReadStandardInput(uint64_t maxBytes, std::vector<uint8_t>* bytes, std::string* error) {
  if (isatty(STDIN_FILENO) == 1) {
    *error = "standard input is a terminal, not a picture";
    return false;
  }
  bytes->clear();
  constexpr size_t kChunk = 1 << 16;
  try {
    while (true) {
      const size_t done = bytes->size();
      // Checked before each read, so exactly maxBytes is accepted and at most one chunk is held
      // beyond it.
      if (done > maxBytes) {
        *error = "standard input holds more than " + std::to_string(maxBytes) + " bytes";
        bytes->clear();
        return false;
      }
      bytes->resize(done + kChunk);
      const ssize_t n = read(STDIN_FILENO, bytes->data() + done, kChunk);
      if (n < 0 && errno == EINTR) {
        // Drops the unfilled tail, which would otherwise count as data.
        bytes->resize(done);
        continue;
      }
      if (n < 0) {
        // Saved first, as later calls may change errno.
        const int err = errno;
        bytes->clear();
        *error = "cannot read standard input: " + std::generic_category().message(err);
        return false;
      }
      bytes->resize(done + static_cast<size_t>(n));
      if (n == 0) return true;
    }
  } catch (const std::bad_alloc&) {
    bytes->clear();
    *error = "not enough memory to read standard input";
    return false;
  }
}

}  // namespace findrect
