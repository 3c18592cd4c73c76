// SPDX-License-Identifier: Apache-2.0
// Replaces the global allocation functions of the benchmark programs. Sizes
// come from malloc_usable_size, so deletes without a size are counted too.
#include "heap_peak.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace findrect {
namespace bench {
namespace {

// The counters start from constant zeros, so they are ready before any static initializer
// elsewhere in the program can call operator new.
std::atomic<int64_t> inUse{0};
std::atomic<int64_t> peak{0};
std::atomic<int64_t> allocations{0};
std::atomic<int64_t> allocatedBytes{0};

// Counts a block just obtained. Null passes through uncounted, which leaves the failure to the
// caller.
void* Track(void* p) {
  if (p == nullptr) return p;
  const int64_t size = static_cast<int64_t>(malloc_usable_size(p));
  allocations.fetch_add(1);
  allocatedBytes.fetch_add(size);
  // fetch_add returns the old total, so adding size again gives the total right after this block,
  // whatever other threads do meanwhile.
  const int64_t now = inUse.fetch_add(size) + size;
  int64_t seen = peak.load(std::memory_order_relaxed);
  // A failed exchange reloads seen, so the loop ends once the peak is at least now. With now 300
  // and seen 200, another thread storing 350 makes seen 350 and nothing is written.
  while (now > seen && !peak.compare_exchange_weak(seen, now)) {
  }
  return p;
}

void Untrack(void* p) {
  if (p == nullptr) return;
  // The size has to be read before the free. The two running totals stay as they are, since they
  // count allocations made, not blocks alive.
  inUse.fetch_sub(static_cast<int64_t>(malloc_usable_size(p)));
  std::free(p);
}

void* Allocate(std::size_t size) {
  // malloc(0) may return null, which would look like exhaustion here, so an empty request takes
  // one byte.
  void* p = Track(std::malloc(size == 0 ? 1 : size));
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

void* AllocateAligned(std::size_t size, std::align_val_t align) {
  const std::size_t a = static_cast<std::size_t>(align);
  // Rounds up to a multiple of the alignment for aligned_alloc: 100 bytes at 64 become 163 / 64 *
  // 64 = 128.
  const std::size_t rounded = ((size == 0 ? 1 : size) + a - 1) / a * a;
  void* p = Track(std::aligned_alloc(a, rounded));
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

}  // namespace

int64_t HeapInUse() { return inUse.load(); }

int64_t ResetHeapPeak() {
  const int64_t now = inUse.load();
  peak.store(now);
  return now;
}

int64_t HeapPeak() { return peak.load(); }

int64_t HeapAllocations() { return allocations.load(); }

int64_t HeapAllocatedBytes() { return allocatedBytes.load(); }

}  // namespace bench
}  // namespace findrect

using findrect::bench::Allocate;
using findrect::bench::AllocateAligned;
using findrect::bench::Untrack;

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    // Allocate reports failure by throwing, and an exception leaving this noexcept function would
    // end the program, so it becomes null.
    return Allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new(std::size_t size, std::align_val_t align) { return AllocateAligned(size, align); }
void* operator new[](std::size_t size, std::align_val_t align) { return AllocateAligned(size, align); }
void operator delete(void* p) noexcept { Untrack(p); }
void operator delete[](void* p) noexcept { Untrack(p); }
void operator delete(void* p, std::size_t) noexcept { Untrack(p); }
void operator delete[](void* p, std::size_t) noexcept { Untrack(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Untrack(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Untrack(p); }
// Memory from aligned_alloc is released with plain free, so the aligned forms need no path of
// their own.
void operator delete(void* p, std::align_val_t) noexcept { Untrack(p); }
void operator delete[](void* p, std::align_val_t) noexcept { Untrack(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { Untrack(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { Untrack(p); }
