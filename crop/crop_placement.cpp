// SPDX-License-Identifier: Apache-2.0
#include "crop/crop_placement.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "crop/window_search.h"

namespace findrect {

bool Contains(const CropRect& outer, const CropRect& inner) {
  return inner.x >= outer.x && inner.y >= outer.y &&
         int64_t{inner.x} + inner.width <= int64_t{outer.x} + outer.width &&
         int64_t{inner.y} + inner.height <= int64_t{outer.y} + outer.height;
}

namespace {

struct Candidate {
  int32_t offset;  // along the free axis, in picture pixels
  int32_t score;
  int32_t window;  // the map window it holds
  bool ranked;     // false: considered only for the keep rectangles
};

// Decides between candidates of equal score: the photo model's centre-weighted
// score of the window (computed only for candidates that tie), none for the
// seed model's.
class TieBreak {
 public:
  TieBreak(const std::vector<int32_t>* profile, int32_t length, int32_t c)
      : profile_(profile), length_(length), c_(c) {}
  // Whether a beats b, whose scores are equal.
  bool Beats(const Candidate& a, const Candidate& b) const {
    return profile_ != nullptr && a.window != b.window &&
           CentredScoreAt(*profile_, a.window, length_, c_) > CentredScoreAt(*profile_, b.window, length_, c_);
  }

 private:
  const std::vector<int32_t>* profile_;
  int32_t length_;
  int32_t c_;
};

size_t CountKept(const std::vector<CropRect>& keep, const CropRect& crop) {
  size_t n = 0;
  for (const CropRect& k : keep) n += Contains(crop, k) ? size_t{1} : size_t{0};
  return n;
}

CropRect AtOffset(const CropShape& shape, int32_t offset) {
  return shape.alongX ? CropRect{offset, 0, shape.width, shape.height}
                      : CropRect{0, offset, shape.width, shape.height};
}

// The first candidate with the highest score among those of the given kind
// that hold `count` keep rectangles; -1 if there is none.
int32_t FirstBest(const std::vector<Candidate>& candidates, const std::vector<size_t>& keptCounts,
                  size_t count, bool ranked, const TieBreak& tieBreak) {
  int32_t best = -1;
  for (size_t i = 0; i < candidates.size(); ++i) {
    if (candidates[i].ranked != ranked || keptCounts[i] != count) continue;
    // Strictly greater: ties keep the lowest offset.
    if (best < 0 || candidates[i].score > candidates[static_cast<size_t>(best)].score ||
        (candidates[i].score == candidates[static_cast<size_t>(best)].score &&
         tieBreak.Beats(candidates[i], candidates[static_cast<size_t>(best)]))) {
      best = static_cast<int32_t>(i);
    }
  }
  return best;
}

}  // namespace

PlacedCrop PlaceCrop(const uint8_t* fusedMap, int32_t workingWidth, int32_t workingHeight,
                     int32_t shift, int32_t width, int32_t height, const CropShape& shape,
                     const std::vector<CropRect>& keep, AnalysisModel model) {
  const bool photo = model == AnalysisModel::kPhoto;
  PlacedCrop placed;
  if (!shape.slides) {
    placed.rect = CropRect{0, 0, shape.width, shape.height};
    placed.kept = CountKept(keep, placed.rect) == keep.size();
    return placed;
  }
  const int32_t mapW = std::max(workingWidth, 0);
  const int32_t mapH = std::max(workingHeight, 0);
  const bool alongX = shape.alongX;
  const int32_t mapFree = alongX ? mapW : mapH;
  const int32_t mapFixed = alongX ? mapH : mapW;
  const int32_t cropFree = alongX ? shape.width : shape.height;
  const int32_t farEdge = (alongX ? width : height) - cropFree;  // the last offset inside
  const int32_t length = shape.squareRules ? std::min(mapW, mapH) : std::max(cropFree >> shift, 1);
  int32_t c = (length >> 1) / 3;
  // The square keeps c = 0 (offset 0) for a side of 5 or less; any other
  // window that thin would otherwise never look at the map.
  if (!shape.squareRules || photo) c = std::max(c, 1);

  // Window offsets 0 .. windows - 1 on the map (none on an empty map).
  const int32_t windows = mapFixed > 0 && mapFree >= length ? mapFree - length + 1 : 0;
  std::vector<int32_t> scores(static_cast<size_t>(std::max(windows, 1)), 0);
  std::vector<int32_t> profile;
  if (windows > 0 && c > 0 && fusedMap != nullptr) {
    if (photo) {
      profile = WindowProfile(fusedMap, mapW, mapH, alongX);
      SumWindowPositions(profile, length, windows, scores.data());
    } else {
      ScoreWindowPositions(fusedMap, mapW, mapH, alongX, length, c, windows, scores.data());
    }
  }

  std::vector<Candidate> candidates;
  candidates.reserve(static_cast<size_t>(windows) + 2);
  for (int32_t p = 0; p < std::max(windows, 1); ++p) {
    // 64 bits: the offset times the step is at most the picture's side, but
    // the product is formed before the clamp.
    const int64_t offset = std::min(int64_t{p} << shift, int64_t{farEdge});
    // The seed's square search never ranks the window touching the map's far edge.
    const bool ranked = !shape.squareRules || photo || p < windows - 1;
    candidates.push_back(Candidate{static_cast<int32_t>(offset), scores[static_cast<size_t>(p)], p, ranked});
  }
  if (candidates.back().offset < farEdge) {
    candidates.push_back(Candidate{farEdge, candidates.back().score, candidates.back().window, false});
  }

  std::vector<size_t> keptCounts(candidates.size());
  size_t most = 0;
  for (size_t i = 0; i < candidates.size(); ++i) {
    keptCounts[i] = CountKept(keep, AtOffset(shape, candidates[i].offset));
    most = std::max(most, keptCounts[i]);
  }
  const TieBreak tieBreak(profile.empty() ? nullptr : &profile, length, c);
  int32_t chosen = FirstBest(candidates, keptCounts, most, true, tieBreak);
  if (chosen < 0) chosen = FirstBest(candidates, keptCounts, most, false, tieBreak);
  placed.rect = AtOffset(shape, candidates[static_cast<size_t>(chosen)].offset);
  placed.kept = most == keep.size();
  return placed;
}

}  // namespace findrect
