// SPDX-License-Identifier: Apache-2.0
// Reading the one picture that "-" names from standard input.
#ifndef FINDRECT_TOOLS_STANDARD_INPUT_H
#define FINDRECT_TOOLS_STANDARD_INPUT_H

#include <cstdint>
#include <string>
#include <vector>

#include "findrect/status.h"

namespace findrect {

class MemoryReservation;

// Reads standard input to its end, its first bytes first: a stream that does
// not begin as a picture is refused with imageio::kNotAPictureReason before
// the rest is read. Refuses, with a reason, more than maxBytes (a picture
// within the pixel limit compresses to far less than that) and a terminal,
// which would wait for typing (kInvalidArgument); a failed read is
// kReadFailed, no memory for the bytes kOutOfMemory. The memory read into is
// held in reservation (when not null) as it grows. Empty input gives no
// bytes and no error.
Status ReadStandardInput(uint64_t maxBytes, std::vector<uint8_t>* bytes, MemoryReservation* reservation);

}  // namespace findrect

#endif  // FINDRECT_TOOLS_STANDARD_INPUT_H
