// SPDX-License-Identifier: Apache-2.0
// The merging of regions written straight from a dense adjacency matrix,
// for comparison with the library's neighbour lists.
#ifndef FINDRECT_TESTS_SALIENCY_DENSE_MERGING_H
#define FINDRECT_TESTS_SALIENCY_DENSE_MERGING_H

#include <algorithm>
#include <cstdint>
#include <vector>

#include "saliency/region_merging.h"

namespace findrect::test {

// A plain dense adjacency (one bit per ordered pair) and the merging written
// straight from it, for comparison with the sorted neighbour lists.
class DenseMatrix {
 public:
  // Rounds n * n bits up to whole words: n = 9 needs 81 bits and gets 2 words. The cast takes the
  // product in size_t, since n * n overflows int32_t from n = 46341.
  explicit DenseMatrix(int32_t n) : n_(n), words_((static_cast<size_t>(n) * n + 63) / 64, 0) {}
  bool Test(int32_t p, int32_t q) const { return (words_[Bit(p, q) / 64] >> (Bit(p, q) % 64)) & 1; }
  void Put(int32_t p, int32_t q, bool on) {
    const uint64_t mask = uint64_t{1} << (Bit(p, q) % 64);
    words_[Bit(p, q) / 64] = on ? words_[Bit(p, q) / 64] | mask : words_[Bit(p, q) / 64] & ~mask;
  }
  void Clear() { std::fill(words_.begin(), words_.end(), 0); }
  // Next set entry of row p at or after column k, or n.
  int32_t Next(int32_t p, int32_t k) const {
    while (k < n_) {
      const size_t bit = Bit(p, k);
      const uint64_t word = words_[bit / 64] >> (bit % 64);
      // The shift has dropped the columns before k, so zero means nothing is set up to the end of
      // this word and k can jump to the next. It also keeps zero away from __builtin_ctzll, whose
      // result is undefined there.
      if (word == 0) {
        k += static_cast<int32_t>(64 - bit % 64);
        continue;
      }
      k += __builtin_ctzll(word);
      // Rows are packed without padding, so the bit found may belong to a later row. With n = 3
      // and only (1, 0) set, Next(0, 0) finds bit 3 and returns 3, which is n.
      return std::min(k, n_);
    }
    return n_;
  }

 private:
  size_t Bit(int32_t p, int32_t q) const { return static_cast<size_t>(p) * n_ + q; }
  int32_t n_;
  std::vector<uint64_t> words_;
};

inline void DenseMark(const int32_t* labels, int32_t width, int32_t height, DenseMatrix& m) {
  for (int32_t y = 0; y + 1 < height; ++y) {
    for (int32_t x = 0; x + 1 < width; ++x) {
      const int32_t p = labels[y * width + x];
      for (const int32_t q : {labels[y * width + x + 1], labels[(y + 1) * width + x]}) {
        if (p == q) continue;
        // Labels count from 1 and matrix indices from 0. Put writes one direction, so both are
        // set.
        m.Put(p - 1, q - 1, true);
        m.Put(q - 1, p - 1, true);
      }
    }
  }
}

// Repeats passes of testing, absorbing and relabelling until no region is unfit or a pass absorbs
// nothing. The labels and records are rewritten in place.
inline void DenseConsolidate(RegionStats* records, const ColourFeature* features, int32_t* labels,
                      int32_t width, int32_t height, int32_t regionCount, int32_t windowSide) {
  const int32_t pad = windowSide / 2;
  DenseMatrix m(regionCount);
  std::vector<int64_t> integral(
      static_cast<size_t>((height + 2 * pad + 1) * LabelIntegralStride(width, pad)));
  std::vector<int32_t> status(regionCount, 0);
  std::vector<uint8_t> hasCore(regionCount, 0);
  ClearRegionStats(records, regionCount);
  AccumulateRegionStats(features, labels, width, height, records);
  auto test = [&] {
    DenseMark(labels, width, height, m);
    BuildLabelIntegral(labels, width, height, integral.data(), pad);
    FindCoreRegions(labels, integral.data(), width, height, status.data(), hasCore.data(),
                    regionCount, windowSide);
  };
  test();
  while (std::count(status.begin(), status.end(), -1) > 0) {
    int32_t absorbed = 0;
    for (int32_t i = 0; i < regionCount; ++i) {
      // A region that took in another earlier in this pass has its own index as status, so it is
      // skipped here until the next test.
      if (status[i] != -1 || records[i].pixelCount == 0) continue;
      const RegionStats& a = records[i];
      int32_t best = -1;
      double bestDistance = 1e20;
      for (int32_t j = m.Next(i, 0); j < regionCount; j = m.Next(i, j + 1)) {
        const RegionStats& b = records[j];
        if (j == i || b.pixelCount == 0) continue;
        const double dl = b.sumLuma / b.pixelCount - a.sumLuma / a.pixelCount;
        const double db = b.sumChromaBlue / b.pixelCount - a.sumChromaBlue / a.pixelCount;
        const double dr = b.sumChromaRed / b.pixelCount - a.sumChromaRed / a.pixelCount;
        const double distance = dl * dl + db * db + dr * dr;
        // Strictly less, so of two equally distant neighbours the lower index wins.
        if (distance < bestDistance) {
          bestDistance = distance;
          best = j;
        }
      }
      if (best < 0) {
        status[i] = i;
        continue;
      }
      for (int32_t k = m.Next(i, 0); k < regionCount; k = m.Next(i, k + 1)) {
        // Without this check best would become its own neighbour.
        if (k != best) {
          m.Put(best, k, true);
          m.Put(k, best, true);
        }
        m.Put(i, k, false);
        m.Put(k, i, false);
      }
      status[i] = best;
      status[best] = best;
      AbsorbRegionStats(records, i, best);
      ++absorbed;
    }
    ApplyRegionMapping(labels, width, height, status.data(), regionCount);
    m.Clear();
    std::fill(hasCore.begin(), hasCore.end(), 0);
    std::fill(status.begin(), status.end(), 0);
    test();
    // A region with no neighbours stays unfit test after test, so without this exit the loop would
    // not end.
    if (absorbed == 0) break;
  }
}

}  // namespace findrect::test

#endif
