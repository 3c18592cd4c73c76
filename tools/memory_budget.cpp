// SPDX-License-Identifier: Apache-2.0
#include "tools/memory_budget.h"

#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <string>

#include "findrect/findrect.h"
#include "tools/crop_picture.h"

namespace findrect {
namespace {

constexpr uint64_t kUnknown = std::numeric_limits<uint64_t>::max();

// The number after "key" in a "key: value kB" file such as /proc/meminfo,
// in bytes.
uint64_t KilobyteField(const char* file, const std::string& key) {
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    if (line.compare(0, key.size(), key) == 0) return std::strtoull(line.c_str() + key.size(), nullptr, 10) * 1024;
  }
  return kUnknown;
}

// A cgroup file holding one number ("max" meaning none).
uint64_t NumberFile(const std::string& path) {
  std::ifstream in(path);
  std::string text;
  if (!(in >> text) || text.empty() || text[0] < '0' || text[0] > '9') return kUnknown;
  return std::strtoull(text.c_str(), nullptr, 10);
}

uint64_t Headroom(uint64_t limit, uint64_t used) {
  if (limit == kUnknown) return kUnknown;
  return used == kUnknown || used >= limit ? (used == kUnknown ? limit : 0) : limit - used;
}

// What the process's cgroup still lets it take (cgroup v2, else v1).
uint64_t CgroupHeadroom() {
  std::ifstream in("/proc/self/cgroup");
  uint64_t room = kUnknown;
  for (std::string line; std::getline(in, line);) {
    const size_t first = line.find(':'), second = line.find(':', first + 1);
    if (first == std::string::npos || second == std::string::npos) continue;
    const std::string controllers = line.substr(first + 1, second - first - 1);
    const std::string path = line.substr(second + 1);
    if (controllers.empty()) {
      const std::string dir = "/sys/fs/cgroup" + path;
      room = std::min(room, Headroom(NumberFile(dir + "/memory.max"), NumberFile(dir + "/memory.current")));
    } else if (controllers.find("memory") != std::string::npos) {
      const std::string dir = "/sys/fs/cgroup/memory" + path;
      room = std::min(room, Headroom(NumberFile(dir + "/memory.limit_in_bytes"),
                                     NumberFile(dir + "/memory.usage_in_bytes")));
    }
  }
  return room;
}

uint64_t LimitHeadroom(int resource, const char* usedKey) {
  rlimit limit{};
  if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return kUnknown;
  return Headroom(limit.rlim_cur, KilobyteField("/proc/self/status", usedKey));
}

}  // namespace

uint64_t MemoryBudget::Change(uint64_t from, uint64_t to, bool alone) {
  std::unique_lock<std::mutex> lock(mutex_);
  used_ -= from;
  freed_.notify_all();
  if (to == 0) return 0;
  // A share that does not fit in the whole budget can only run alone.
  if (alone || to > total_) {
    ++waitingAlone_;
    freed_.wait(lock, [&] { return used_ == 0; });
    --waitingAlone_;
    to = std::max(to, total_);
  } else if (to > from) {
    // Those waiting to run alone go first, or a stream of small pictures
    // could keep them waiting to the end of the run.
    freed_.wait(lock, [&] { return waitingAlone_ == 0 && (used_ == 0 || used_ + to <= total_); });
  }
  used_ += to;
  return to;
}

void MemoryReservation::Hold(uint64_t bytes) {
  if (budget_ == nullptr || budget_->total() == 0) return;
  if (alone_ && bytes > 0) return;  // the whole budget is held already
  held_ = budget_->Change(held_, bytes, false);
  alone_ = held_ >= budget_->total();
}

void MemoryReservation::HoldAll() {
  if (budget_ == nullptr || budget_->total() == 0) return;
  held_ = budget_->Change(held_, budget_->total(), true);
  alone_ = true;
}

uint64_t PictureMemory(const imageio::PictureHeader& header, uint64_t fileBytes, const OutputNames& outputs) {
  const uint64_t w = static_cast<uint64_t>(std::max(header.width, 0));
  const uint64_t h = static_cast<uint64_t>(std::max(header.height, 0));
  uint64_t longSide = std::max(w, h);
  int shift = 0;
  while (longSide > static_cast<uint64_t>(MaxWorkingSide)) {
    longSide >>= 1;
    ++shift;
  }
  const uint64_t working = (w >> shift) * (h >> shift);
  // Measured on the sample photos: the segmenter, saliency and search take
  // below 200 bytes a working pixel, over a few megabytes of their own.
  uint64_t bytes = fileBytes + (4u << 20) + working * 200;
  // A progressive JPEG keeps every coefficient (up to 6 bytes a pixel); an
  // interlaced PNG is decoded whole even to sample it.
  if (header.progressive) bytes += w * h * 6;
  const bool full = !outputs.draw.empty() || !outputs.crop.empty() || !outputs.saliency.empty() ||
                    !outputs.segments.empty();
  if (full) {
    bytes += w * h * 4 + h * 8;                          // the pixels and a pointer a row
    if (header.orientation != 1) bytes += w * h * 4;     // turned upright through a copy
  } else {
    bytes += w * 16 * 4 + working * 3;                   // the strip of rows and the samples
  }
  // An encoded picture of noise takes about what its samples do; the
  // overlay is drawn and packed in the pixels' own memory.
  if (!outputs.draw.empty()) bytes += w * h * 3;
  if (!outputs.crop.empty()) bytes += std::min(w, h) * std::min(w, h) * 3 * 2;
  if (!outputs.saliency.empty() || !outputs.segments.empty()) bytes += working * 16;
  return bytes;
}

uint64_t AvailableMemory() {
  uint64_t room = KilobyteField("/proc/meminfo", "MemAvailable:");
  room = std::min(room, CgroupHeadroom());
  room = std::min(room, LimitHeadroom(RLIMIT_AS, "VmSize:"));
  room = std::min(room, LimitHeadroom(RLIMIT_DATA, "VmData:"));
  return room == kUnknown ? 0 : room;
}

}  // namespace findrect
