// SPDX-License-Identifier: Apache-2.0
#include "tools/standard_input.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <system_error>

#include "findrect/imageio/image_decode.h"
#include "tools/memory_budget.h"

namespace findrect {
namespace {

// Reads into bytes[done, size) until it is full or the input ends; false
// with a reason on a read error.
bool ReadInto(std::vector<uint8_t>* bytes, size_t* done, std::string* error) {
  while (*done < bytes->size()) {
    const ssize_t n = read(STDIN_FILENO, bytes->data() + *done, bytes->size() - *done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *error = "cannot read standard input: " + std::generic_category().message(errno);
      return false;
    }
    if (n == 0) break;
    *done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

Status ReadStandardInput(uint64_t maxBytes, std::vector<uint8_t>* bytes, MemoryReservation* reservation) {
  bytes->clear();
  if (isatty(STDIN_FILENO) == 1) {
    return Status(StatusCode::kInvalidArgument, "standard input is a terminal, not a picture");
  }
  auto fail = [bytes](StatusCode code, const std::string& why) {
    bytes->clear();
    return Status(code, why);
  };
  std::string why;
  try {
    // The signature first, as for a file: the rest of a stream that is no
    // picture is never read, however much of it there is.
    size_t done = 0;
    bytes->resize(imageio::kSignatureBytes);
    if (!ReadInto(bytes, &done, &why)) return fail(StatusCode::kReadFailed, why);
    if (done > 0 && !imageio::HasPictureSignature(bytes->data(), done)) {
      return fail(StatusCode::kInvalidArgument, imageio::kNotAPictureReason);
    }
    // Then the rest, the memory for it held in the budget as it grows.
    while (done == bytes->size()) {
      if (done > maxBytes) {
        return fail(StatusCode::kInvalidArgument,
                    "standard input holds more than " + std::to_string(maxBytes) + " bytes");
      }
      const size_t size = std::max<size_t>(2 * done, 64 << 10);
      if (reservation != nullptr) reservation->Hold(size);
      bytes->resize(size);
      if (!ReadInto(bytes, &done, &why)) return fail(StatusCode::kReadFailed, why);
    }
    bytes->resize(done);
  } catch (const std::bad_alloc&) {
    return fail(StatusCode::kOutOfMemory, "not enough memory to read standard input");
  }
  return Status::Ok();
}

}  // namespace findrect
