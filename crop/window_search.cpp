// SPDX-License-Identifier: Apache-2.0
#include "crop/window_search.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <vector>

namespace findrect {

std::vector<int32_t> WindowProfile(const uint8_t* map, int32_t width, int32_t height, bool alongX) {
  const int32_t axis = alongX ? width : height;
  std::vector<int32_t> profile(static_cast<size_t>(axis), 0);
  for (int32_t r = 0; r < height; ++r) {
    const uint8_t* row = map + static_cast<size_t>(r) * static_cast<size_t>(width);
    if (alongX) {
      for (int32_t t = 0; t < width; ++t) profile[static_cast<size_t>(t)] += row[t];
    } else {
      int32_t sum = 0;
      for (int32_t t = 0; t < width; ++t) sum += row[t];
      profile[static_cast<size_t>(r)] = sum;
    }
  }
  return profile;
}

int32_t CentredScoreAt(const std::vector<int32_t>& profile, int32_t p, int32_t length, int32_t c) {
  const int32_t half = length >> 1;
  int32_t score = 0;
  for (int32_t j = 0; j < length; ++j) {
    const double term = static_cast<double>(c * profile[static_cast<size_t>(p + j)]) /
                        static_cast<double>(std::abs(j - half) + c);
    // Truncated after every term, not once at the end.
    score = static_cast<int32_t>(static_cast<double>(score) + term);
  }
  return score;
}

void ScoreWindowPositions(const uint8_t* map, int32_t width, int32_t height, bool alongX,
                          int32_t length, int32_t c, int32_t count, int32_t* scores) {
  const std::vector<int32_t> profile = WindowProfile(map, width, height, alongX);
  for (int32_t p = 0; p < count; ++p) scores[p] = CentredScoreAt(profile, p, length, c);
}

void SumWindowPositions(const std::vector<int32_t>& profile, int32_t length, int32_t count, int32_t* sums) {
  if (count <= 0) return;
  int32_t sum = 0;
  for (int32_t j = 0; j < length; ++j) sum += profile[static_cast<size_t>(j)];
  sums[0] = sum;
  for (int32_t p = 1; p < count; ++p) {
    sum += profile[static_cast<size_t>(p + length - 1)] - profile[static_cast<size_t>(p - 1)];
    sums[p] = sum;
  }
}

int32_t BestPhotoWindow(const std::vector<int32_t>& profile, const int32_t* sums, int32_t count, int32_t length,
                        int32_t c) {
  int32_t best = 0;
  int32_t bestCentred = -1;  // computed only once another window ties with best
  for (int32_t p = 1; p < count; ++p) {
    if (sums[p] > sums[best]) {
      best = p;
      bestCentred = -1;
    } else if (sums[p] == sums[best]) {
      if (bestCentred < 0) bestCentred = CentredScoreAt(profile, best, length, c);
      const int32_t centred = CentredScoreAt(profile, p, length, c);
      if (centred > bestCentred) {
        best = p;
        bestCentred = centred;
      }
    }
  }
  return best;
}

void FindPhotoCropWindow(const uint8_t* map, int32_t width, int32_t height, int32_t* x, int32_t* y,
                         int32_t* cropWidth, int32_t* cropHeight) {
  const int32_t w = std::max(width, 0);
  const int32_t h = std::max(height, 0);
  const int32_t longSide = std::max(w, h);
  const int32_t shortSide = std::min(w, h);
  int32_t best = 0;
  if (w != h && shortSide > 0 && map != nullptr) {
    const int32_t count = longSide - shortSide + 1;
    const std::vector<int32_t> profile = WindowProfile(map, w, h, w > h);
    std::vector<int32_t> sums(static_cast<size_t>(count));
    SumWindowPositions(profile, shortSide, count, sums.data());
    best = BestPhotoWindow(profile, sums.data(), count, shortSide, std::max((shortSide >> 1) / 3, 1));
  }
  *x = w > h ? best : 0;
  *y = w > h ? 0 : best;
  *cropWidth = shortSide;
  *cropHeight = shortSide;
}

void FindCropWindow(const uint8_t* map, int32_t width, int32_t height, int32_t* x, int32_t* y,
                    int32_t* cropWidth, int32_t* cropHeight) {
  // A negative size has no pixel: treat it as 0.
  const int32_t w = std::max(width, 0);
  const int32_t h = std::max(height, 0);
  const int32_t longSide = std::max(w, h);
  const int32_t shortSide = std::min(w, h);
  const int32_t c = (shortSide >> 1) / 3;

  int32_t best = 0;
  // With c = 0 every term is 0 / (|j - half| + 0), which is 0.0 / 0.0 at the
  // centre: all scores are 0 and position 0 stands, so nothing is computed.
  if (w != h && c > 0 && map != nullptr) {
    // L - S positions: the window at offset L - S is left out on purpose.
    const int32_t count = longSide - shortSide;
    std::vector<int32_t> scores(static_cast<size_t>(count));
    ScoreWindowPositions(map, w, h, w > h, shortSide, c, count, scores.data());
    int32_t bestScore = 0;
    for (int32_t p = 0; p < count; ++p) {
      if (scores[static_cast<size_t>(p)] > bestScore) {  // ties keep the lowest position
        bestScore = scores[static_cast<size_t>(p)];
        best = p;
      }
    }
  }
  *x = w > h ? best : 0;
  *y = w > h ? 0 : best;
  *cropWidth = shortSide;
  *cropHeight = shortSide;
}

}  // namespace findrect
