// SPDX-License-Identifier: Apache-2.0
// Setting up the process's heap for the library's working buffers.
#ifndef FINDRECT_TOOLS_PROCESS_HEAP_H
#define FINDRECT_TOOLS_PROCESS_HEAP_H

namespace findrect {

// With glibc: blocks below 32 MB come from the heap and stay there when
// freed, and the first 160 MB of heap (a 12-megapixel picture's 48 MB of
// pixels, the library's working buffers of up to about 45 MB, and room to
// spare) are reserved at once and advised for transparent huge pages. A picture's run allocates and frees tens of
// megabytes of working buffers; this way they are faulted in once, 2 MB at a
// time, instead of 4 kB at a time on every fresh mapping. Call once, before
// the work starts; elsewhere it does nothing. Under an address-space or
// data limit, where reserving costs as much as using, it instead makes all
// threads share one heap. Never changes what the program computes.
void PrepareProcessHeap();

// Gives the pages that freed blocks leave in every heap back to the system
// (glibc's malloc_trim). A thread's own heap keeps what it frees for that
// thread, so without this each worker would go on holding its largest
// picture's memory while others hold theirs, and the budget, which counts
// only what pictures hold, would not bound the process. Elsewhere it does
// nothing.
void ReturnFreedMemory();

}  // namespace findrect

#endif  // FINDRECT_TOOLS_PROCESS_HEAP_H
