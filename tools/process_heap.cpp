// SPDX-License-Identifier: Apache-2.0
#include "tools/process_heap.h"

#include <cstdint>
#include <cstdlib>
#include <initializer_list>

#if defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace findrect {

#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)

// An address-space or data limit counts what the heap reserves, not what it
// uses.
bool AddressSpaceLimited() {
  rlimit limit{};
  for (int resource : {RLIMIT_AS, RLIMIT_DATA}) {
    if (getrlimit(resource, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) return true;
  }
  return false;
}

void PrepareProcessHeap() {
  if (AddressSpaceLimited()) {
    // Each thread's own arena reserves 64 MB of address space and keeps what
    // it frees for that thread alone; one shared heap with glibc's usual
    // trimming lets every picture use what another gave back.
    mallopt(M_ARENA_MAX, 1);
    return;
  }
  constexpr uintptr_t kHugePage = uintptr_t{2} << 20;
  constexpr int kLargestHeapBlock = 32 << 20;  // glibc's largest mmap threshold
  constexpr int kReserve = 160 << 20;
  constexpr size_t kProbe = 1 << 20;
  if (mallopt(M_MMAP_THRESHOLD, kLargestHeapBlock) == 0) return;
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  mallopt(M_TOP_PAD, kReserve);
  // A block larger than the start-up heap's free top moves the break by the
  // pad as well; the heap from the block to the break is then malloc's own.
  void* probe = std::malloc(kProbe);
  if (probe == nullptr) return;
  const uintptr_t begin = (reinterpret_cast<uintptr_t>(probe) + kHugePage - 1) & ~(kHugePage - 1);
  const uintptr_t end = reinterpret_cast<uintptr_t>(sbrk(0)) & ~(kHugePage - 1);
  // Only a probe from the break-grown heap bounds a range that is malloc's.
  if (begin < end && end - begin <= kProbe + kReserve) {
    madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
  }
  std::free(probe);
}

void ReturnFreedMemory() { malloc_trim(0); }

#else

void PrepareProcessHeap() {}
void ReturnFreedMemory() {}

#endif

}  // namespace findrect
