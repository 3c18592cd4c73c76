// SPDX-License-Identifier: Apache-2.0
// Adjacency of the regions of one label map: NeighbourMatrix, MarkNeighbours
// and TransferNeighbours.
#ifndef FINDRECT_SALIENCY_NEIGHBOUR_MATRIX_H
#define FINDRECT_SALIENCY_NEIGHBOUR_MATRIX_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace findrect {

class NeighbourMatrix;

// Marks every pair of regions that touch in labels (width x height, labels
// 1..regionCount): each pixel of rows 0..height-2 and columns 0..width-2 is
// compared with its right and with its lower neighbour, so the last row and
// the last column are never compared along themselves and the bottom-right
// pixel takes part in no comparison. Marks nothing when width <= 1 or
// height <= 1. The matrix should be clear on entry (marks are added to it).
void MarkNeighbours(const int32_t* labels, int32_t width, int32_t height, NeighbourMatrix& matrix,
                    int32_t regionCount);

// Moves the neighbours of source to target: afterwards source has no
// neighbours and target has gained all of source's former neighbours other
// than itself (a link between the two is dropped).
void TransferNeighbours(NeighbourMatrix& matrix, int32_t regionCount, int32_t source,
                        int32_t target);

// Which regions touch: a symmetric relation on region indices 0..regionCount-1
// with an empty diagonal. Held as one sorted list of neighbours per region, so
// memory grows with the number of touching pairs rather than with regionCount
// squared, and clearing costs one step per region.
class NeighbourMatrix {
 public:
  explicit NeighbourMatrix(int32_t regionCount);

  int32_t RegionCount() const { return static_cast<int32_t>(rows_.size()); }

  // True when p and q are marked as neighbours.
  bool Test(int32_t p, int32_t q) const;

  // The neighbours of p in increasing index.
  const std::vector<int32_t>& Neighbours(int32_t p) const { return rows_[static_cast<size_t>(p)]; }

  // Marks p and q as neighbours of each other; nothing when p == q.
  void Set(int32_t p, int32_t q);

  // Removes the link between p and q, if any.
  void Unset(int32_t p, int32_t q);

  // Removes every link (the lists keep their capacity for the next fill).
  void Clear();

  // Number of links held, each pair counted once.
  int64_t PairCount() const;

 private:
  std::vector<std::vector<int32_t>> rows_;
  std::vector<int32_t> scratch_;

  friend void MarkNeighbours(const int32_t*, int32_t, int32_t, NeighbourMatrix&, int32_t);
  friend void TransferNeighbours(NeighbourMatrix&, int32_t, int32_t, int32_t);
};

}  // namespace findrect

#endif
