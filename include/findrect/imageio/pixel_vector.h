// SPDX-License-Identifier: Apache-2.0
// Storage for decoded pixels, which the decoders write in full before anyone
// reads them.
#ifndef FINDRECT_IMAGEIO_PIXEL_VECTOR_H
#define FINDRECT_IMAGEIO_PIXEL_VECTOR_H

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace findrect {
namespace imageio {

// Memory for a picture's pixels, as operator new gives it; a large block is
// aligned to 2 MB and offered to the kernel for transparent huge pages, so
// the decoder's first writes take a fault per 2 MB instead of one per 4 kB
// (a 12-megapixel picture: 23 faults, not 11,700). Throws std::bad_alloc.
void* AllocatePixelBytes(size_t bytes);
// Releases what AllocatePixelBytes(bytes) returned.
void FreePixelBytes(void* block, size_t bytes) noexcept;

// Allocates through AllocatePixelBytes, and leaves elements added
// by resize() or the size constructor uninitialised: a 12-megapixel picture
// would otherwise be zero-filled (48 MB of stores and page faults) just
// before the decoder overwrites every pixel. Elements given a value are
// constructed as usual.
template <typename T>
struct UninitialisedAllocator {
  static_assert(std::is_trivially_destructible<T>::value, "for plain samples only");
  using value_type = T;

  UninitialisedAllocator() = default;
  template <typename U>
  UninitialisedAllocator(const UninitialisedAllocator<U>&) noexcept {}

  T* allocate(size_t n) {
    if (n > static_cast<size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(AllocatePixelBytes(n * sizeof(T)));
  }
  void deallocate(T* p, size_t n) noexcept { FreePixelBytes(p, n * sizeof(T)); }

  template <typename U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }

  template <typename U>
  bool operator==(const UninitialisedAllocator<U>&) const noexcept { return true; }
  template <typename U>
  bool operator!=(const UninitialisedAllocator<U>&) const noexcept { return false; }
};

// Row-major ARGB pixels; resize() does not clear them.
using PixelVector = std::vector<uint32_t, UninitialisedAllocator<uint32_t>>;

}  // namespace imageio
}  // namespace findrect

#endif  // FINDRECT_IMAGEIO_PIXEL_VECTOR_H
