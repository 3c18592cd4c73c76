// SPDX-License-Identifier: Apache-2.0
#include "findrect/imageio/pixel_vector.h"

#include <new>

// Huge-page advice is a Linux matter; elsewhere (WebAssembly, Windows,
// macOS) the blocks are plain operator new memory.
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <sys/mman.h>
#endif

namespace findrect {
namespace imageio {
namespace {

constexpr size_t kHugePage = size_t{2} << 20;
// Below two huge pages the advice saves too little to pay for the alignment.
constexpr size_t kHugeBlock = 2 * kHugePage;

}  // namespace

void* PixelBlocks::Allocate(size_t bytes) {
  if (bytes < kHugeBlock) return ::operator new(bytes);
  void* block = ::operator new(bytes, std::align_val_t{kHugePage});
#ifdef MADV_HUGEPAGE
  // Advice only: where the kernel has no huge pages the block works as usual.
  madvise(block, bytes / kHugePage * kHugePage, MADV_HUGEPAGE);
#endif
  return block;
}

void PixelBlocks::Free(void* block, size_t bytes) noexcept {
  if (bytes < kHugeBlock) {
    ::operator delete(block);
  } else {
    ::operator delete(block, std::align_val_t{kHugePage});
  }
}

}  // namespace imageio
}  // namespace findrect
