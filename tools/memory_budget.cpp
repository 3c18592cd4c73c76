// SPDX-License-Identifier: Apache-2.0
#include "tools/memory_budget.h"

#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <string>

#include "findrect/findrect.h"
#include "findrect/imageio/crop_resample.h"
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

bool MemoryBudget::TryChange(uint64_t from, uint64_t to) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (to > from && (to > total_ || waitingAlone_ > 0 || (used_ - from != 0 && used_ - from + to > total_))) {
    return false;
  }
  used_ = used_ - from + to;
  if (to < from) freed_.notify_all();
  return true;
}

bool MemoryReservation::TryHold(uint64_t bytes) {
  if (budget_ == nullptr || budget_->total() == 0 || (alone_ && bytes > 0)) return true;
  if (!budget_->TryChange(held_, bytes)) return false;
  held_ = bytes;
  alone_ = held_ >= budget_->total();
  return true;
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

namespace {

// The area of the largest crop of aspect in a w x h picture: it keeps one
// whole side (the library rounds the other down, which only makes it less).
uint64_t CropArea(uint64_t w, uint64_t h, AspectRatio aspect) {
  if (aspect.width < 1 || aspect.height < 1) return 0;
  const uint64_t a = static_cast<uint64_t>(aspect.width), b = static_cast<uint64_t>(aspect.height);
  // Wider than the picture: the whole width, else the whole height.
  if (a * h >= b * w) return w * std::min(h, w * b / a);
  return h * std::min(w, h * a / b);
}

}  // namespace

uint64_t PictureMemory(const imageio::PictureHeader& header, uint64_t fileBytes, const PictureRequest& request) {
  const uint64_t w = static_cast<uint64_t>(std::max(header.width, 0));
  const uint64_t h = static_cast<uint64_t>(std::max(header.height, 0));
  const WorkingGeometry geometry = WorkingGeometryFor(header.width, header.height);
  const uint64_t working = static_cast<uint64_t>(geometry.workingWidth) * static_cast<uint64_t>(geometry.workingHeight);
  // Measured on the sample photos: the segmenter, saliency and search take
  // below 200 bytes a working pixel, over a few megabytes of their own.
  uint64_t bytes = fileBytes + (4u << 20) + working * 200;
  // A progressive JPEG keeps every coefficient (up to 6 bytes a pixel); an
  // interlaced PNG is decoded whole even to sample it.
  if (header.progressive) bytes += w * h * 6;
  // The decoder's own buffers: a TIFF's band, the picture of a lossless WebP.
  bytes += header.decoderBytes;
  const OutputNames& outputs = request.outputs;
  const bool thumbnails = !outputs.crop.empty() && !request.sizes.empty();
  // The overlay and full-size crops need the whole picture; thumbnails take
  // a reduced copy while the picture is sampled, the maps nothing more.
  const bool full = !outputs.draw.empty() || (!outputs.crop.empty() && !thumbnails);
  if (thumbnails) {
    // A copy for each distinct factor, turned upright through a copy of it;
    // beside the whole picture (the overlay's road), one copy at a time is
    // made from it, and factor 1 is the picture itself.
    uint64_t largest = 0;
    for (const int32_t factor : imageio::ThumbnailReductions(header.width, header.height, request.sizes)) {
      const uint64_t f = static_cast<uint64_t>(std::max(1, factor));
      const uint64_t blocks = ((w + f - 1) / f) * ((h + f - 1) / f) * 4;
      if (!full) bytes += header.orientation != 1 ? 2 * blocks : blocks;
      if (f > 1) largest = std::max(largest, blocks);
    }
    if (full) bytes += largest;
  }
  if (full) {
    bytes += w * h * 4 + h * 8;                          // the pixels and a pointer a row
    if (header.orientation != 1) bytes += w * h * 4;     // turned upright through a copy
  } else if (header.decodesWhole) {
    bytes += w * h * 3 + w * 4 + working * 3;            // the stored pixels as RGB, a row, the samples
  } else {
    bytes += w * 16 * 4 + working * 3;                   // the strip of rows and the samples
  }
  // An encoded picture of noise takes about what its samples do; the
  // overlay is drawn and packed in the pixels' own memory.
  if (!outputs.draw.empty()) bytes += w * h * 3;
  if (!outputs.crop.empty() && request.sizes.empty()) {
    // The crop's pixels and its encoding, for the largest ratio asked; with
    // a file for each ratio, every encoding is held until all are written.
    uint64_t largest = 0, all = 0;
    for (const AspectRatio& aspect : request.aspects) {
      largest = std::max(largest, CropArea(w, h, aspect));
      all += CropArea(w, h, aspect);
    }
    bytes += largest * 3 + (outputs.crops.size() > 1 ? all : largest) * 3;
  } else if (!outputs.crop.empty()) {
    // Every thumbnail is encoded before any is written: each one's pixels
    // and encoding (at its size, or its crop's when that is smaller and not
    // enlarged), plus the resampler's rows.
    uint64_t largestCrop = 0;
    for (const ThumbnailSize& size : request.sizes) {
      const uint64_t crop = CropArea(w, h, AspectRatio{size.width, size.height});
      const uint64_t asked = static_cast<uint64_t>(size.width) * static_cast<uint64_t>(size.height);
      bytes += (request.enlarge ? asked : std::min(asked, crop)) * 3 * 2;
      largestCrop = std::max(largestCrop, crop);
    }
    bytes += largestCrop / std::max<uint64_t>(1, std::min(w, h)) * 16;
  }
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
