// SPDX-License-Identifier: Apache-2.0
// The memory that the pictures of one run share, so that running several at
// once never multiplies what a large (or lying) picture takes.
#ifndef FINDRECT_TOOLS_MEMORY_BUDGET_H
#define FINDRECT_TOOLS_MEMORY_BUDGET_H

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "findrect/imageio/image_decode.h"

namespace findrect {

struct PictureRequest;

class MemoryBudget {
 public:
  // bytes 0: no limit.
  explicit MemoryBudget(uint64_t bytes) : total_(bytes) {}
  MemoryBudget(const MemoryBudget&) = delete;
  MemoryBudget& operator=(const MemoryBudget&) = delete;
  uint64_t total() const { return total_; }

 private:
  friend class MemoryReservation;
  // Changes a holder's share from `from` to `to` bytes, waiting until the
  // growth fits; alone (or a share over the total) waits until no one else
  // holds any and takes at least the total. Returns the share now held.
  uint64_t Change(uint64_t from, uint64_t to, bool alone);
  // Changes a share from `from` to `to` bytes only if that fits now, without
  // waiting; false leaves the share as it was.
  bool TryChange(uint64_t from, uint64_t to);

  const uint64_t total_;
  std::mutex mutex_;
  std::condition_variable freed_;
  uint64_t used_ = 0;
  int waitingAlone_ = 0;  // holders waiting for the whole budget go first
};

// One picture's share of a budget, given back when it goes out of scope.
class MemoryReservation {
 public:
  explicit MemoryReservation(MemoryBudget* budget) : budget_(budget) {}  // null: no budget
  ~MemoryReservation() {
    if (budget_ != nullptr && held_ > 0) budget_->Change(held_, 0, false);
  }
  MemoryReservation(const MemoryReservation&) = delete;
  MemoryReservation& operator=(const MemoryReservation&) = delete;

  // Holds bytes in all (more or fewer than before), waiting until they are
  // free. A share larger than the whole budget waits until it is the only
  // one, so it runs alone instead of failing. A holder that must grow gives
  // its share back while it waits, so two growing holders never wait for
  // each other. Once alone, a holder keeps the whole budget.
  void Hold(uint64_t bytes);
  // Holds bytes in all if that fits now (or is no more than before); false,
  // with the share left as it was, when Hold would have to wait.
  bool TryHold(uint64_t bytes);
  // Waits until no other picture holds memory and keeps the whole budget.
  void HoldAll();
  // True when the share is the whole budget (or there is no budget).
  bool alone() const { return budget_ == nullptr || budget_->total() == 0 || alone_; }
  uint64_t held() const { return held_; }  // 0 without a budget

 private:
  MemoryBudget* budget_;
  uint64_t held_ = 0;
  bool alone_ = false;
};

// Bytes a picture will take from its header: the file, the decoder's own
// buffers, the working picture and the library's work on it, and, for the
// outputs the request asks for, the full pixels and the pictures to encode
// (the largest crop of the ratios asked, or every thumbnail).
uint64_t PictureMemory(const imageio::PictureHeader& header, uint64_t fileBytes, const PictureRequest& request);

// The memory the process can still take: the least of the system's
// available memory, the cgroup's limit less its use, and the address-space
// and data limits less what is mapped. 0 when none of them can be read.
uint64_t AvailableMemory();

}  // namespace findrect

#endif  // FINDRECT_TOOLS_MEMORY_BUDGET_H
