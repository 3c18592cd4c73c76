// SPDX-License-Identifier: Apache-2.0
// The tool's shared memory budget: shares that fit run together, a share
// larger than the budget runs alone, growing holders never wait for each
// other, and the estimate follows the work asked for, not the file.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "tools/crop_picture.h"
#include "tools/memory_budget.h"

namespace findrect {
namespace {

using std::chrono::milliseconds;

TEST(MemoryBudget, SharesThatFitRunTogetherAndLargerOnesAlone) {
  MemoryBudget budget(100);
  MemoryReservation a(&budget), b(&budget);
  a.Hold(40);
  b.Hold(60);  // fits beside a: returns at once
  EXPECT_FALSE(a.alone());
  std::atomic<bool> got{false};
  std::thread big([&] {
    MemoryReservation c(&budget);
    c.Hold(500);  // more than the budget: only alone
    got = true;
    EXPECT_TRUE(c.alone());
  });
  std::this_thread::sleep_for(milliseconds(50));
  EXPECT_FALSE(got) << "a share over the budget ran beside others";
  a.Hold(0);
  std::this_thread::sleep_for(milliseconds(20));
  EXPECT_FALSE(got) << "it must wait for every holder";
  b.Hold(0);
  big.join();
  EXPECT_TRUE(got);
}

TEST(MemoryBudget, GrowingHoldersNeverDeadlock) {
  MemoryBudget budget(100);
  // Holders that each grow past what is left give their share back while
  // they wait, so all of them finish.
  std::vector<std::thread> growers;
  for (int i = 0; i < 4; ++i) {
    growers.emplace_back([&] {
      for (int round = 0; round < 200; ++round) {
        MemoryReservation r(&budget);
        r.Hold(40);
        r.Hold(90);
      }
    });
  }
  for (std::thread& t : growers) t.join();
}

TEST(MemoryBudget, NoBudgetNeverWaits) {
  MemoryBudget unlimited(0);
  MemoryReservation a(&unlimited), b(&unlimited), none(nullptr);
  a.Hold(uint64_t{1} << 40);
  b.Hold(uint64_t{1} << 40);
  none.HoldAll();
  EXPECT_TRUE(a.alone() && b.alone() && none.alone());  // nothing to wait for: never retried
}

TEST(MemoryBudget, TheEstimateFollowsTheWorkAskedFor) {
  imageio::PictureHeader header;
  header.width = 14800;
  header.height = 14800;
  OutputNames none, draw;
  draw.draw = "d.png";
  const uint64_t cropOnly = PictureMemory(header, 640 << 10, none);
  const uint64_t drawn = PictureMemory(header, 640 << 10, draw);
  EXPECT_LT(cropOnly, uint64_t{80} << 20) << "the crop alone never holds the full pixels";
  EXPECT_GT(drawn, uint64_t{14800} * 14800 * 4) << "an overlay holds them";
  header.progressive = true;
  EXPECT_GT(PictureMemory(header, 640 << 10, none), uint64_t{14800} * 14800 * 4);
  EXPECT_GT(AvailableMemory(), 0u);
}

}  // namespace
}  // namespace findrect
