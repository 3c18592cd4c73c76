// SPDX-License-Identifier: Apache-2.0
// Region adjacency lists and the fusing of similar neighbouring regions.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>
#include <vector>

#include "meanshift/ms_image_processor.h"
#include "meanshift/fused_multiply_add.h"

namespace findrect {

namespace {

// Records are addressed by int32 indices; a pool that would need more fails
// as an exhausted allocation does.
constexpr int64_t kMaxLinks = std::numeric_limits<int32_t>::max();

}  // namespace

bool msImageProcessor::InsertNeighbour(int32_t head, int32_t link) {
  RegionLink& first = regionLinks[static_cast<size_t>(head)];
  RegionLink& record = linkPool[static_cast<size_t>(link)];
  const int32_t v = record.region;
  if (first.next < 0) {
    first.next = link;
    record.next = -1;
    return false;
  }
  int32_t cur = first.next;
  if (v < linkPool[static_cast<size_t>(cur)].region) {
    record.next = cur;
    first.next = link;
    return false;
  }
  for (;;) {
    if (linkPool[static_cast<size_t>(cur)].region == v) return true;
    const int32_t following = linkPool[static_cast<size_t>(cur)].next;
    if (following < 0 || linkPool[static_cast<size_t>(following)].region > v) break;
    cur = following;
  }
  record.next = linkPool[static_cast<size_t>(cur)].next;
  linkPool[static_cast<size_t>(cur)].next = link;
  return false;
}

void msImageProcessor::BuildAdjacency() {
  try {
    const int32_t total = regionTotal;
    // The lists are determined by the pairs alone (ascending, no duplicates,
    // both ways round), so they are built from the pairs sorted per region
    // rather than by sorted insertion, which costs d^2 / 2 list steps for a
    // region of d neighbours.
    std::vector<int32_t> pairs;
    if (relabelCount > 0 && regionLinks.size() >= static_cast<size_t>(relabelCount)) {
      // Right after ApplyUnions: two regions touch exactly when parts of
      // them touched before, so the old pairs, renumbered, are the pairs.
      // They are at most half the old records, two numbers each, and the
      // pool holds every old record.
      pairs.reserve(linkPool.size());
      for (int32_t i = 0; i < relabelCount; ++i) {
        const int32_t a = relabel[static_cast<size_t>(i)];
        for (int32_t l = regionLinks[static_cast<size_t>(i)].next; l >= 0; l = linkPool[static_cast<size_t>(l)].next) {
          const int32_t j = linkPool[static_cast<size_t>(l)].region;
          if (j <= i) continue;  // each pair once
          const int32_t b = relabel[static_cast<size_t>(j)];
          if (a != b) {
            pairs.push_back(a);
            pairs.push_back(b);
          }
        }
      }
    } else {
      // One scan of the labels; a border repeats its pair pixel after
      // pixel, and a small direct-mapped memo of pairs seen drops most
      // repeats at once.
      FlushLabels();
      const int64_t width = latticeWidth;
      const int64_t height = latticeHeight;
      const int32_t* const label = pixelLabel.data();
      constexpr int kMemoBits = 12;
      std::vector<uint64_t> seen(size_t{1} << kMemoBits, ~uint64_t{0});
      pairs.reserve(8 * static_cast<size_t>(total) + 64);
      auto visit = [&](int32_t a, int32_t b) {
        const uint64_t key = a < b ? (static_cast<uint64_t>(a) << 32) | static_cast<uint32_t>(b)
                                   : (static_cast<uint64_t>(b) << 32) | static_cast<uint32_t>(a);
        uint64_t& slot = seen[static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> (64 - kMemoBits))];
        if (slot == key) return;
        slot = key;
        pairs.push_back(a);
        pairs.push_back(b);
      };
      for (int64_t y = 0; y + 1 < height; ++y) {
        const int32_t* row = label + y * width;
        const int32_t* below = row + width;
        for (int64_t x = 0; x + 1 < width; ++x) {
          const int32_t a = row[x];
          if (row[x + 1] != a) visit(a, row[x + 1]);
          if (below[x] != a) visit(a, below[x]);
        }
        if (row[width - 1] != below[width - 1]) visit(row[width - 1], below[width - 1]);
      }
      const int32_t* last = label + (height - 1) * width;
      for (int64_t x = 0; x + 1 < width; ++x) {
        if (last[x] != last[x + 1]) visit(last[x], last[x + 1]);
      }
    }
    relabelCount = 0;

    // Reused within a run, where the region count only falls; a count that
    // has grown since (a new filter run) gets arrays of its own.
    if (regionLinks.empty() || regionLinks.size() < static_cast<size_t>(regionTotal)) {
      const int64_t links = std::min<int64_t>(10 * static_cast<int64_t>(regionTotal), kMaxLinks);
      AllocateArray(regionLinks, regionTotal);
      AllocateArray(linkPool, links);
    }
    for (int32_t r = 0; r < total; ++r) {
      regionLinks[static_cast<size_t>(r)].region = r;
      regionLinks[static_cast<size_t>(r)].next = -1;
    }
    std::vector<int64_t> start(static_cast<size_t>(total) + 1, 0);
    for (const int32_t r : pairs) ++start[static_cast<size_t>(r) + 1];
    for (int32_t r = 0; r < total; ++r) start[static_cast<size_t>(r + 1)] += start[static_cast<size_t>(r)];
    // Written in full below before it is read.
    WorkArray<int32_t> filed;
    AllocateWorkArray(filed, start[static_cast<size_t>(total)]);
    std::vector<int64_t> fill(start.begin(), start.end() - 1);
    for (size_t i = 0; i < pairs.size(); i += 2) {
      const int32_t a = pairs[i];
      const int32_t b = pairs[i + 1];
      filed[static_cast<size_t>(fill[static_cast<size_t>(a)]++)] = b;
      filed[static_cast<size_t>(fill[static_cast<size_t>(b)]++)] = a;
    }
    int64_t unique = 0;
    for (int32_t r = 0; r < total; ++r) {
      int32_t* const first = filed.data() + start[static_cast<size_t>(r)];
      int32_t* const end = filed.data() + start[static_cast<size_t>(r + 1)];
      std::sort(first, end);
      int32_t* const kept = std::unique(first, end);
      fill[static_cast<size_t>(r)] = kept - filed.data();  // end of r's distinct neighbours
      unique += kept - first;
    }

    // Ten records per region can be too few: pictures whose region graph is
    // not planar have more pairs. The pool then grows to the count.
    if (unique > kMaxLinks || static_cast<uint64_t>(unique) > linkPool.max_size()) {
      throw std::bad_alloc();
    }
    if (static_cast<int64_t>(linkPool.size()) < unique) {
      linkPool.resize(static_cast<size_t>(unique));
    }
    // Records are handed out in pool order, as from a freshly chained free
    // list; nothing takes records after the build, so the spare ones are
    // not chained: freeLinks is the first of them, all beyond it are free.
    const int32_t poolSize = static_cast<int32_t>(linkPool.size());
    int32_t record = 0;
    // Largest first, so that every record goes in front of its list, where
    // InsertNeighbour would put it.
    for (int32_t r = 0; r < total; ++r) {
      for (int64_t i = fill[static_cast<size_t>(r)] - 1; i >= start[static_cast<size_t>(r)]; --i, ++record) {
        linkPool[static_cast<size_t>(record)].region = filed[static_cast<size_t>(i)];
        linkPool[static_cast<size_t>(record)].next = regionLinks[static_cast<size_t>(r)].next;
        regionLinks[static_cast<size_t>(r)].next = record;
      }
    }
    freeLinks = record < poolSize ? record : -1;
  } catch (const std::bad_alloc&) {
    ReleaseAdjacency();
    ReportError("msImageProcessor", "Allocate", "Not enough memory.");
  }
}

void msImageProcessor::ReleaseAdjacency() {
  ReleaseArray(regionLinks);
  ReleaseArray(linkPool);
  freeLinks = -1;
  relabelCount = 0;
}

bool msImageProcessor::RegionsSimilar(int32_t a, int32_t b) const {
  const size_t n = static_cast<size_t>(rangeDims);
  const float* ca = &regionCentre[static_cast<size_t>(a) * n];
  const float* cb = &regionCentre[static_cast<size_t>(b) * n];
  size_t o = 0;
  for (int32_t s = 1; s < subspaceCount; ++s) {
    const float q = bandwidths[static_cast<size_t>(s)] * supportLimits[static_cast<size_t>(s)];
    const size_t dims = static_cast<size_t>(subspaceDims[static_cast<size_t>(s)]);
    double sum = 0;
    for (size_t k = 0; k < dims; ++k) {
      const double e = (ca[o + k] - cb[o + k]) / q;
      // Bright L* counts double, judged from a's side only.
      sum += (s == 1 && k == 0 && ca[0] > 80) ? 4 * e * e : e * e;
    }
    if (!(sum < 0.25)) return false;
    o += dims;
  }
  return true;
}

int32_t msImageProcessor::FindRoot(int32_t region) {
  // Path halving: every root stays what it was (the smallest number of its
  // set), only the walks to it get short, so a long chain of unions cannot
  // make a pass quadratic.
  while (regionLinks[static_cast<size_t>(region)].region != region) {
    RegionLink& link = regionLinks[static_cast<size_t>(region)];
    link.region = regionLinks[static_cast<size_t>(link.region)].region;
    region = link.region;
  }
  return region;
}

void msImageProcessor::UniteRegions(int32_t a, int32_t b) {
  const int32_t ra = FindRoot(a);
  const int32_t rb = FindRoot(b);
  // The smaller root wins, so every root is the smallest number of its set.
  if (ra < rb) {
    regionLinks[static_cast<size_t>(rb)].region = ra;
  } else if (rb < ra) {
    regionLinks[static_cast<size_t>(ra)].region = rb;
  }
}

void msImageProcessor::ApplyUnions(std::vector<float>& sums, std::vector<int32_t>& counts,
                                   std::vector<int32_t>& map) {
  const size_t n = static_cast<size_t>(rangeDims);
  const int32_t total = regionTotal;
  for (int32_t i = 0; i < total; ++i) regionLinks[static_cast<size_t>(i)].region = FindRoot(i);
  std::fill(sums.begin(), sums.begin() + static_cast<ptrdiff_t>(static_cast<size_t>(total) * n), 0.0f);
  std::fill(counts.begin(), counts.begin() + total, 0);
  for (int32_t i = 0; i < total; ++i) {
    const size_t r = static_cast<size_t>(regionLinks[static_cast<size_t>(i)].region);
    const float size = static_cast<float>(regionSize[static_cast<size_t>(i)]);
    const float* centre = &regionCentre[static_cast<size_t>(i) * n];
    float* sum = &sums[r * n];
    for (size_t k = 0; k < n; ++k) sum[k] = FusedMultiplyAdd(centre[k], size, sum[k]);
    counts[r] += regionSize[static_cast<size_t>(i)];
  }
  std::fill(map.begin(), map.begin() + total, -1);
  int32_t m = -1;
  for (int32_t i = 0; i < total; ++i) {
    const int32_t r = regionLinks[static_cast<size_t>(i)].region;
    if (map[static_cast<size_t>(r)] >= 0) continue;
    map[static_cast<size_t>(r)] = ++m;
    const float count = static_cast<float>(counts[static_cast<size_t>(r)]);
    float* centre = &regionCentre[static_cast<size_t>(m) * n];
    const float* sum = &sums[static_cast<size_t>(r) * n];
    for (size_t k = 0; k < n; ++k) centre[k] = sum[k] / count;
    regionSize[static_cast<size_t>(m)] = counts[static_cast<size_t>(r)];
  }
  regionTotal = m + 1;
  if (trackRelabel) {
    AllocateArray(relabel, total);
    for (int32_t i = 0; i < total; ++i)
      relabel[static_cast<size_t>(i)] = map[static_cast<size_t>(regionLinks[static_cast<size_t>(i)].region)];
    relabelCount = total;
    // Composing the renumberings region by region gives every pixel the
    // number it would get pass by pass.
    if (!labelsPending) {
      AllocateArray(labelOf, total);
      for (int32_t i = 0; i < total; ++i) labelOf[static_cast<size_t>(i)] = i;
      labelsPending = true;
    }
    for (int32_t& r : labelOf) r = relabel[static_cast<size_t>(r)];
    return;
  }
  for (int32_t p = 0; p < latticeSize; ++p)
    pixelLabel[static_cast<size_t>(p)] =
        map[static_cast<size_t>(regionLinks[static_cast<size_t>(pixelLabel[static_cast<size_t>(p)])].region)];
}

void msImageProcessor::FlushLabels() {
  if (!labelsPending) return;
  for (int32_t p = 0; p < latticeSize; ++p)
    pixelLabel[static_cast<size_t>(p)] = labelOf[static_cast<size_t>(pixelLabel[static_cast<size_t>(p)])];
  labelsPending = false;
  ReleaseArray(labelOf);
}

void msImageProcessor::MergeSimilarRegions() {
  if (errorState == 1) return;
  BuildAdjacency();
  if (errorState == 1) return;
  if (subspaceCount == 2 && rangeDims == 3 && subspaceDims[1] == 3) {
    // RegionsSimilar for the colour kernel of a Segment run, with its scale
    // and a's brightness taken once per region; the same operations in the
    // same order.
    const float q = bandwidths[1] * supportLimits[1];
    const float* const centres = regionCentre.data();
    for (int32_t i = 0; i < regionTotal; ++i) {
      const float* ca = &centres[static_cast<size_t>(i) * 3];
      const bool bright = ca[0] > 80;
      for (int32_t l = regionLinks[static_cast<size_t>(i)].next; l >= 0; l = linkPool[static_cast<size_t>(l)].next) {
        const int32_t j = linkPool[static_cast<size_t>(l)].region;
        const float* cb = &centres[static_cast<size_t>(j) * 3];
        const double e0 = (ca[0] - cb[0]) / q;
        const double e1 = (ca[1] - cb[1]) / q;
        const double e2 = (ca[2] - cb[2]) / q;
        double sum = 0;
        sum += bright ? 4 * e0 * e0 : e0 * e0;
        sum += e1 * e1;
        sum += e2 * e2;
        if (sum < 0.25) UniteRegions(i, j);
      }
    }
  } else {
    for (int32_t i = 0; i < regionTotal; ++i) {
      for (int32_t l = regionLinks[static_cast<size_t>(i)].next; l >= 0; l = linkPool[static_cast<size_t>(l)].next) {
        const int32_t j = linkPool[static_cast<size_t>(l)].region;
        if (RegionsSimilar(i, j)) UniteRegions(i, j);
      }
    }
  }
  const size_t n = static_cast<size_t>(rangeDims);
  std::vector<float> sums(static_cast<size_t>(regionTotal) * n);
  std::vector<int32_t> counts(static_cast<size_t>(regionTotal));
  std::vector<int32_t> map(static_cast<size_t>(regionTotal));
  ApplyUnions(sums, counts, map);
}

}  // namespace findrect
