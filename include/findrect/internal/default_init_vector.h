// SPDX-License-Identifier: Apache-2.0
// For the library's own code only (the core and imageio): no public header
// includes it and it is not installed. It sits under include/ because the
// doors' picture storage (imageio's PixelVector) is built on it and the doors
// see include/ alone.
//
// DefaultInitVector: a std::vector for arrays of plain numbers that are
// written in full before they are read. resize() and the size constructor
// leave the new elements unset instead of zero-filling them, so a large
// array's fresh pages are touched once, by the writer, not twice. Elements
// given a value (assign, push_back, resize(n, v)) are set as usual.
#ifndef FINDRECT_INTERNAL_DEFAULT_INIT_VECTOR_H
#define FINDRECT_INTERNAL_DEFAULT_INIT_VECTOR_H

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace findrect {
namespace internal {

// Where the blocks come from: operator new, like std::allocator. A user with
// other needs (imageio's huge-page pixel blocks) supplies a type with the
// same two static functions.
struct HeapBlocks {
  static void* Allocate(size_t bytes) { return ::operator new(bytes); }
  static void Free(void* block, size_t /*bytes*/) noexcept { ::operator delete(block); }
};

template <typename T, typename Blocks = HeapBlocks>
struct DefaultInitAllocator {
  // Default-initialising anything else would construct it anyway, and the
  // blocks only promise operator new's alignment.
  static_assert(std::is_trivially_default_constructible<T>::value &&
                    std::is_trivially_destructible<T>::value,
                "for plain numbers only");
  static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__, "over-aligned element type");
  using value_type = T;

  DefaultInitAllocator() noexcept = default;
  template <typename U>
  DefaultInitAllocator(const DefaultInitAllocator<U, Blocks>&) noexcept {}

  T* allocate(size_t n) {
    if (n > SIZE_MAX / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(Blocks::Allocate(n * sizeof(T)));
  }
  void deallocate(T* p, size_t n) noexcept { Blocks::Free(p, n * sizeof(T)); }

  // The value-less form is what resize() calls: default-initialise, which
  // leaves a plain number unset.
  template <typename U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }

  template <typename U>
  bool operator==(const DefaultInitAllocator<U, Blocks>&) const noexcept {
    return true;
  }
  template <typename U>
  bool operator!=(const DefaultInitAllocator<U, Blocks>&) const noexcept {
    return false;
  }
};

template <typename T, typename Blocks = HeapBlocks>
using DefaultInitVector = std::vector<T, DefaultInitAllocator<T, Blocks>>;

}  // namespace internal
}  // namespace findrect

#endif  // FINDRECT_INTERNAL_DEFAULT_INIT_VECTOR_H
