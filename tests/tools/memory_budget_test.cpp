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

// A request that writes what outputs names (GCC 12 warns, wrongly, about the
// default ratio's initialiser list when several requests are built inline).
[[gnu::noinline]] PictureRequest RequestFor(const OutputNames& outputs) {
  PictureRequest request;
  request.outputs = outputs;
  return request;
}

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

// TryHold takes a share only when it fits now, and never waits: a worker
// that holds a file lets it go before it waits (Hold gives its share back
// while it waits, so waiting with the file would keep it outside the budget).
TEST(MemoryBudget, TryHoldTakesOnlyWhatFitsNow) {
  MemoryBudget budget(100);
  MemoryReservation a(&budget), b(&budget);
  a.Hold(60);
  EXPECT_FALSE(b.TryHold(50));
  EXPECT_TRUE(b.TryHold(40));
  EXPECT_FALSE(b.TryHold(41)) << "b's 40 count as its own";
  EXPECT_TRUE(b.TryHold(10)) << "shrinking always succeeds";
  EXPECT_FALSE(b.TryHold(500)) << "a share over the budget only runs alone, through Hold";
  a.Hold(0);
  EXPECT_TRUE(b.TryHold(100));
  EXPECT_TRUE(b.alone());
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
  OutputNames overlay;
  overlay.draw = "d.png";
  const PictureRequest none = RequestFor({}), draw = RequestFor(overlay);
  const uint64_t cropOnly = PictureMemory(header, 640 << 10, none);
  const uint64_t drawn = PictureMemory(header, 640 << 10, draw);
  EXPECT_LT(cropOnly, uint64_t{80} << 20) << "the crop alone never holds the full pixels";
  EXPECT_GT(drawn, uint64_t{14800} * 14800 * 4) << "an overlay holds them";
  header.progressive = true;
  EXPECT_GT(PictureMemory(header, 640 << 10, none), uint64_t{14800} * 14800 * 4);
  header.progressive = false;
  // A decoder that gives no row before all of them (WebP) holds the picture
  // even to sample it, and a decoder's own buffers count as well.
  header.decodesWhole = true;
  EXPECT_GT(PictureMemory(header, 640 << 10, none), uint64_t{14800} * 14800 * 3);
  header.decodesWhole = false;
  header.decoderBytes = uint64_t{1} << 30;
  EXPECT_GT(PictureMemory(header, 640 << 10, none), uint64_t{1} << 30);
  EXPECT_GT(AvailableMemory(), 0u);
}

// The crop written is the largest of the ratios asked, not a square: a 10:1
// crop of a panorama is ten times the square on its short side.
TEST(MemoryBudget, TheCropCountedIsTheLargestAsked) {
  imageio::PictureHeader panorama;
  panorama.width = 40000;
  panorama.height = 4000;
  const uint64_t full = uint64_t{40000} * 4000;
  // Against a run that draws the overlay alone, the crop output adds its
  // pixels and its encoding.
  OutputNames overlay;
  overlay.draw = "d.png";
  const uint64_t base = PictureMemory(panorama, 0, RequestFor(overlay));
  PictureRequest drawnAndCropped = RequestFor(overlay);
  drawnAndCropped.outputs.crop = "c.png";
  EXPECT_EQ(PictureMemory(panorama, 0, drawnAndCropped) - base, uint64_t{4000} * 4000 * 6);
  drawnAndCropped.aspects = {AspectRatio{1, 1}, AspectRatio{10, 1}};
  EXPECT_EQ(PictureMemory(panorama, 0, drawnAndCropped) - base, full * 6) << "the 10:1 crop is the whole panorama";
  // Thumbnails: each at its size, the resampler reading through a row of
  // sums as wide as the widest crop (16 bytes a pixel), from the largest of
  // the copies made one at a time from the whole picture (200x200 of the
  // 3968x3968 square: factor 4, 10000 x 1000 blocks).
  drawnAndCropped.aspects = {AspectRatio{1, 1}};
  drawnAndCropped.sizes = {ThumbnailSize{1000, 100}, ThumbnailSize{200, 200}};
  EXPECT_EQ(PictureMemory(panorama, 0, drawnAndCropped) - base,
            40000 * 16 + (1000 * 100 + 200 * 200) * 6 + 10000 * 1000 * 4);
  // Without the overlay the thumbnails need no full picture: a copy reduced
  // by the factor that serves every size (here 1000x100 of the whole panorama:
  // 10) is all they hold.
  PictureRequest thumbnailsOnly = RequestFor(OutputNames{});
  thumbnailsOnly.outputs.crop = "t.png";
  thumbnailsOnly.sizes = {ThumbnailSize{1000, 100}};
  EXPECT_LT(PictureMemory(panorama, 0, thumbnailsOnly), base / 40);
  drawnAndCropped.enlarge = true;  // the default: each thumbnail at its size
  drawnAndCropped.sizes = {ThumbnailSize{80000, 8000}};
  EXPECT_GE(PictureMemory(panorama, 0, drawnAndCropped) - base, uint64_t{80000} * 8000 * 6);
}

}  // namespace
}  // namespace findrect
