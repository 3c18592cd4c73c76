// SPDX-License-Identifier: Apache-2.0
// Storage for decoded pixels, which the decoders write in full before anyone
// reads them.
#ifndef FINDRECT_IMAGEIO_PIXEL_VECTOR_H
#define FINDRECT_IMAGEIO_PIXEL_VECTOR_H

#include <cstddef>
#include <cstdint>

#include "findrect/internal/default_init_vector.h"

namespace findrect {
namespace imageio {

// Memory for a picture's pixels, as operator new gives it; a large block is
// aligned to 2 MB and offered to the kernel for transparent huge pages, so
// the decoder's first writes take a fault per 2 MB instead of one per 4 kB
// (a 12-megapixel picture: 23 faults, not 11,700). Allocate throws
// std::bad_alloc; Free takes what Allocate(bytes) returned.
struct PixelBlocks {
  static void* Allocate(size_t bytes);
  static void Free(void* block, size_t bytes) noexcept;
};

// Row-major ARGB pixels; resize() does not clear them: a 12-megapixel picture
// would otherwise be zero-filled (48 MB of stores and page faults) just
// before the decoder overwrites every pixel.
using PixelVector = internal::DefaultInitVector<uint32_t, PixelBlocks>;

}  // namespace imageio
}  // namespace findrect

#endif  // FINDRECT_IMAGEIO_PIXEL_VECTOR_H
