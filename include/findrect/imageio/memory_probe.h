// SPDX-License-Identifier: Apache-2.0
// Telling a failed allocation from bad data where a codec reports both the
// same way.
#ifndef FINDRECT_IMAGEIO_MEMORY_PROBE_H
#define FINDRECT_IMAGEIO_MEMORY_PROBE_H

#include <cstdint>

namespace findrect {
namespace imageio {

// True when bytes of address space cannot be had right now: one allocation
// of that size, given back at once and never touched. libheif's decoder
// plugins and colour conversion, and libtiff, fail with the same error for
// a picture they cannot allocate as for a corrupt one; asked right after
// such a failure for the most that decode could take (which the codec has
// already given back), a refusal says memory was short, so the failure is
// one of memory, not of the file.
bool MemoryIsShort(uint64_t bytes);

}  // namespace imageio
}  // namespace findrect

#endif  // FINDRECT_IMAGEIO_MEMORY_PROBE_H
