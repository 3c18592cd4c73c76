// SPDX-License-Identifier: Apache-2.0
// Heap accounting for the benchmarks: the program's global operator new and
// delete keep the bytes in use and their peak, so one call's peak working
// memory can be read without counting what the caller allocated before it.
#ifndef FINDRECT_BENCH_HEAP_PEAK_H
#define FINDRECT_BENCH_HEAP_PEAK_H

#include <cstdint>

namespace findrect {
namespace bench {

// Bytes currently allocated through operator new (as the allocator rounds them).
int64_t HeapInUse();

// Starts a new peak window: the peak is reset to the bytes in use now, which
// are returned as the baseline.
int64_t ResetHeapPeak();

// The highest HeapInUse() since the last ResetHeapPeak().
int64_t HeapPeak();

// Allocations made, and their bytes, since the program started: the
// difference over a call says how much it asked the allocator for.
int64_t HeapAllocations();
int64_t HeapAllocatedBytes();

}  // namespace bench
}  // namespace findrect

#endif
