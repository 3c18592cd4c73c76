// SPDX-License-Identifier: Apache-2.0
#include "saliency/neighbour_matrix.h"

#include <algorithm>
#include <cstddef>

namespace findrect {

namespace {

// Keeps which regions touch as one sorted neighbour list per region, with every link stored in the
// lists of both its ends. Set and Unset edit the two lists by binary search, MarkNeighbours
// appends in bulk from a label map and sorts afterwards, and TransferNeighbours contracts one
// region into another by merging their lists. The searches rely on each of these leaving the lists
// sorted and free of duplicates. Region indices start at 0 and are not range-checked here, while
// map labels start at 1.
void InsertSorted(std::vector<int32_t>& row, int32_t value) {
  const auto at = std::lower_bound(row.begin(), row.end(), value);
  if (at == row.end() || *at != value) row.insert(at, value);
}

void EraseSorted(std::vector<int32_t>& row, int32_t value) {
  const auto at = std::lower_bound(row.begin(), row.end(), value);
  if (at != row.end() && *at == value) row.erase(at);
}

}  // namespace

NeighbourMatrix::NeighbourMatrix(int32_t regionCount)
    : rows_(static_cast<std::size_t>(std::max<int32_t>(regionCount, 0))) {}

bool NeighbourMatrix::Test(int32_t p, int32_t q) const {
  const std::vector<int32_t>& row = rows_[static_cast<size_t>(p)];
  return std::binary_search(row.begin(), row.end(), q);
}

void NeighbourMatrix::Set(int32_t p, int32_t q) {
  if (p == q) return;
  InsertSorted(rows_[static_cast<size_t>(p)], q);
  InsertSorted(rows_[static_cast<size_t>(q)], p);
}

void NeighbourMatrix::Unset(int32_t p, int32_t q) {
  EraseSorted(rows_[static_cast<size_t>(p)], q);
  EraseSorted(rows_[static_cast<size_t>(q)], p);
}

void NeighbourMatrix::Clear() {
  for (std::vector<int32_t>& row : rows_) row.clear();
}

int64_t NeighbourMatrix::PairCount() const {
  int64_t links = 0;
  for (const std::vector<int32_t>& row : rows_) links += static_cast<int64_t>(row.size());
  // Links 0-1 and 1-2 give list sizes 1, 2 and 1: the total of 4 halves to 2 pairs.
  return links / 2;
}

void MarkNeighbours(const int32_t* labels, int32_t width, int32_t height, NeighbourMatrix& matrix,
                    int32_t regionCount) {
  (void)regionCount;  // the matrix knows its size; labels are in range by contract
  if (labels == nullptr || width <= 1 || height <= 1) return;
  std::vector<std::vector<int32_t>>& rows = matrix.rows_;
  // Collect unsorted first; a boundary repeats the same pair pixel after
  // pixel, so skipping a repeat of a list's last entry keeps the lists short.
  // Entries already present are kept, so marks add to what the matrix holds.
  std::vector<std::size_t> sortedLength(rows.size());
  for (std::size_t r = 0; r < rows.size(); ++r) sortedLength[r] = rows[r].size();
  auto add = [&rows](int32_t p, int32_t q) {
    std::vector<int32_t>& row = rows[static_cast<size_t>(p)];
    if (row.empty() || row.back() != q) row.push_back(q);
  };
  for (int32_t y = 0; y + 1 < height; ++y) {
    const int32_t* row = labels + static_cast<std::ptrdiff_t>(y) * width;
    const int32_t* below = row + width;
    for (int32_t x = 0; x + 1 < width; ++x) {
      const int32_t p = row[x] - 1;
      const int32_t right = row[x + 1] - 1;
      if (p != right) {
        add(p, right);
        add(right, p);
      }
      const int32_t lower = below[x] - 1;
      if (p != lower) {
        add(p, lower);
        add(lower, p);
      }
    }
  }
  for (std::size_t r = 0; r < rows.size(); ++r) {
    std::vector<int32_t>& row = rows[r];
    if (row.size() == sortedLength[r]) continue;
    std::sort(row.begin(), row.end());
    row.erase(std::unique(row.begin(), row.end()), row.end());
  }
}

void TransferNeighbours(NeighbourMatrix& matrix, int32_t regionCount, int32_t source,
                        int32_t target) {
  (void)regionCount;
  std::vector<std::vector<int32_t>>& rows = matrix.rows_;
  std::vector<int32_t>& from = rows[static_cast<size_t>(source)];
  if (source == target) {
    for (const int32_t k : from) EraseSorted(rows[static_cast<size_t>(k)], source);
    from.clear();
    return;
  }
  for (const int32_t k : from) {
    EraseSorted(rows[static_cast<size_t>(k)], source);
    if (k != target) InsertSorted(rows[static_cast<size_t>(k)], target);
  }
  // target's list becomes (target's list without source) united with
  // (source's list without target); both are sorted.
  std::vector<int32_t>& to = rows[static_cast<size_t>(target)];
  std::vector<int32_t>& merged = matrix.scratch_;
  merged.clear();
  std::size_t a = 0;
  std::size_t b = 0;
  while (a < to.size() || b < from.size()) {
    int32_t next;
    if (b == from.size() || (a < to.size() && to[a] < from[b])) {
      next = to[a++];
    } else if (a == to.size() || from[b] < to[a]) {
      next = from[b++];
    } else {
      next = to[a++];
      ++b;
    }
    if (next != target) merged.push_back(next);
  }
  to.swap(merged);
  from.clear();
}

}  // namespace findrect
