// SPDX-License-Identifier: Apache-2.0
#include "saliency/neighbour_matrix.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <utility>
#include <vector>

#include "label_maps.h"

namespace findrect {
namespace {

using test::LabelMap;
using test::Rows;

using Pairs = std::set<std::pair<int32_t, int32_t>>;

// Every (p, q) with p < q marked in the matrix, checking symmetry, the empty
// diagonal and the sorted lists on the way.
Pairs MarkedPairs(const NeighbourMatrix& matrix) {
  Pairs pairs;
  for (int32_t p = 0; p < matrix.RegionCount(); ++p) {
    const std::vector<int32_t>& row = matrix.Neighbours(p);
    EXPECT_TRUE(std::is_sorted(row.begin(), row.end()));
    // Equal entries are sure to sit side by side only in a sorted row, so this relies on the check
    // above.
    EXPECT_EQ(std::adjacent_find(row.begin(), row.end()), row.end()) << "repeat in " << p;
    for (const int32_t q : row) {
      EXPECT_NE(p, q);
      EXPECT_TRUE(matrix.Test(q, p)) << p << " -> " << q << " without the way back";
      // Each link shows up in both rows; keeping p < q records it once.
      if (p < q) pairs.emplace(p, q);
    }
  }
  return pairs;
}

// Marks the map in a fresh matrix. Labels count from 1 and indices from 0, so touching labels 1
// and 3 come back as {0, 2}.
Pairs Marked(const LabelMap& map, int32_t regionCount) {
  NeighbourMatrix matrix(regionCount);
  MarkNeighbours(map.labels.data(), map.width, map.height, matrix, regionCount);
  return MarkedPairs(matrix);
}

TEST(MarkNeighbours, MarksTouchingPairsButNotAlongTheLastRowOrColumn) {
  struct Case {
    const char* name;
    LabelMap map;
    int32_t regionCount;
    Pairs expected;
  };
  // In the map {{1, 2}, {3, 3}} only the top-left pixel is compared, with 2 to its right and 3
  // below, giving {0, 1} and {0, 2}. The 2 above a 3 lies in the last column, so that pair is
  // missing from the expected set.
  const Case cases[] = {
      {"single label", Rows({{1, 1, 1}, {1, 1, 1}}), 1, {}},
      {"one pixel high", Rows({{1, 2, 3, 2, 1}}), 3, {}},
      {"one pixel wide", Rows({{1}, {2}, {3}}), 3, {}},
      // Bottom row split between A = 1 and B = 2 under C = 3: the last row is
      // never compared along itself.
      {"split bottom row", Rows({{3, 3, 3, 3}, {3, 3, 3, 3}, {1, 1, 2, 2}}), 3, {{0, 2}, {1, 2}}},
      // Likewise the last column.
      {"split last column", Rows({{3, 3, 1}, {3, 3, 1}, {3, 3, 2}, {3, 3, 2}}), 3, {{0, 2}, {1, 2}}},
      {"bottom-right pixel alone", Rows({{1, 1, 1}, {1, 1, 1}, {1, 1, 2}}), 2, {}},
      {"right and lower", Rows({{1, 2}, {3, 3}}), 3, {{0, 1}, {0, 2}}},
      // Label 3 carries no pixel; 1 and 4 touch.
      {"label without pixels", Rows({{1, 4, 4}, {1, 4, 4}, {2, 2, 2}}), 4, {{0, 3}, {0, 1}, {1, 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Marked(c.map, c.regionCount), c.expected);
  }
}

TEST(MarkNeighbours, AddsToWhatTheMatrixHolds) {
  NeighbourMatrix matrix(4);
  // Labels 3 and 4 are not in the map below, so this link can survive only if MarkNeighbours
  // leaves earlier entries alone.
  matrix.Set(2, 3);
  const LabelMap map = Rows({{1, 2}, {1, 2}, {1, 1}});
  MarkNeighbours(map.labels.data(), map.width, map.height, matrix, 4);
  EXPECT_EQ(MarkedPairs(matrix), (Pairs{{0, 1}, {2, 3}}));
}

// The plain dense reading of the adjacency, for comparison.
Pairs DenseMarked(const LabelMap& map, int32_t regionCount) {
  std::vector<uint8_t> dense(static_cast<size_t>(regionCount) * regionCount, 0);
  // Stopping one short in both directions keeps x + 1 and y + 1 inside the map and leaves the
  // bottom-right pixel out of every comparison.
  for (int32_t y = 0; y + 1 < map.height; ++y) {
    for (int32_t x = 0; x + 1 < map.width; ++x) {
      const int32_t p = map.at(x, y);
      for (const int32_t q : {map.at(x + 1, y), map.at(x, y + 1)}) {
        if (p == q) continue;
        dense[(p - 1) * regionCount + (q - 1)] = 1;
        dense[(q - 1) * regionCount + (p - 1)] = 1;
      }
    }
  }
  Pairs pairs;
  for (int32_t p = 0; p < regionCount; ++p) {
    for (int32_t q = p + 1; q < regionCount; ++q) {
      if (dense[p * regionCount + q]) pairs.emplace(p, q);
    }
  }
  return pairs;
}

TEST(MarkNeighbours, MatchesTheDenseMatrixOnRandomMaps) {
  std::mt19937 rng(20261222);
  for (int trial = 0; trial < 20; ++trial) {
    int32_t regionCount = 0;
    // The limit on cell sides cycles through 1 to 6, and RandomCells adds three labels that no
    // pixel carries, so matrix rows without links are covered too.
    const LabelMap map = test::RandomCells(10 + trial * 3, 7 + trial * 2, 1 + trial % 6, rng,
                                           regionCount);
    SCOPED_TRACE(trial);
    EXPECT_EQ(Marked(map, regionCount), DenseMarked(map, regionCount));
  }
}

TEST(TransferNeighbours, MovesLinksToTheTarget) {
  struct Case {
    const char* name;
    Pairs before;
    int32_t source, target;
    Pairs after;
  };
  // In the second case source 1 has neighbours 0, 2 and 3. Its link to target 0 disappears, 2
  // moves over, and 3, already linked to 0, must not be entered twice.
  const Case cases[] = {
      {"only neighbour is the target", {{1, 2}}, 1, 2, {}},
      {"shared and own neighbours", {{0, 1}, {1, 2}, {1, 3}, {0, 3}, {3, 4}}, 1, 0,
       {{0, 2}, {0, 3}, {3, 4}}},
      {"target not a neighbour", {{0, 4}, {2, 3}}, 0, 2, {{2, 4}, {2, 3}}},
      {"target above source", {{3, 4}, {1, 4}, {0, 3}}, 3, 0, {{0, 4}, {1, 4}}},
      {"source without neighbours", {{1, 2}}, 0, 1, {{1, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NeighbourMatrix matrix(5);
    for (const auto& [p, q] : c.before) matrix.Set(p, q);
    TransferNeighbours(matrix, 5, c.source, c.target);
    EXPECT_EQ(MarkedPairs(matrix), c.after);
    EXPECT_TRUE(matrix.Neighbours(c.source).empty());
  }
}

TEST(NeighbourMatrix, SetUnsetAndClear) {
  NeighbourMatrix matrix(6);
  matrix.Set(4, 1);
  // The same link the other way round; it must count once in PairCount.
  matrix.Set(1, 4);
  matrix.Set(2, 2);  // the diagonal stays empty
  matrix.Set(5, 1);
  EXPECT_EQ(MarkedPairs(matrix), (Pairs{{1, 4}, {1, 5}}));
  EXPECT_EQ(matrix.PairCount(), 2);
  // Taken out as (4, 1) and looked up as (1, 4): one call has to clear both directions.
  matrix.Unset(4, 1);
  EXPECT_FALSE(matrix.Test(1, 4));
  EXPECT_TRUE(matrix.Test(5, 1));
  matrix.Clear();
  EXPECT_EQ(matrix.PairCount(), 0);
  EXPECT_EQ(matrix.RegionCount(), 6);
}

}  // namespace
}  // namespace findrect
