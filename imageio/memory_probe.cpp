// SPDX-License-Identifier: Apache-2.0
#include "findrect/imageio/memory_probe.h"

#include <cstdlib>
#include <limits>

namespace findrect {
namespace imageio {

bool MemoryIsShort(uint64_t bytes) {
  if (bytes > std::numeric_limits<size_t>::max()) return true;
  // malloc, not new: nothing is constructed, and a refusal is a null, not an
  // exception. Large blocks are mapped and unmapped whole, so the probe
  // leaves the heap as it was. Called through a volatile pointer, since a
  // compiler may otherwise drop an allocation that is only freed and take
  // it as having succeeded.
  void* (*volatile allocate)(size_t) = std::malloc;
  void* block = allocate(static_cast<size_t>(bytes));
  if (block == nullptr) return true;
  std::free(block);
  return false;
}

}  // namespace imageio
}  // namespace findrect
