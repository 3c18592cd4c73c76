// SPDX-License-Identifier: Apache-2.0
// Where a window captures the most centre-weighted saliency.
#ifndef FINDRECT_CROP_WINDOW_SEARCH_H
#define FINDRECT_CROP_WINDOW_SEARCH_H

#include <cstdint>
#include <vector>

namespace findrect {

// Slides a square window, its side the map's short side S, along the long
// axis of a width x height map (row-major, 0..255) and writes the first
// position with the highest score: x (landscape) or y (portrait), the other
// offset 0, and width = height = S. Entries of the long axis are weighted by
// c / (|j - S/2| + c) with c = (S/2) / 3, and the score is truncated to an
// integer after every term. Only offsets 0 .. L - S - 1 are scored (the
// window touching the far edge never is); a square map gives (0, 0, W, W), a
// short side of 5 or less (c = 0) offset 0, a short side of 0 (0, 0, 0, 0).
// Sizes up to 500 keep every score within 32 bits. A null map scores as an
// all-zero one. All four out-parameters are written.
void FindCropWindow(const uint8_t* map, int32_t width, int32_t height, int32_t* x, int32_t* y,
                    int32_t* cropWidth, int32_t* cropHeight);

// The scoring behind FindCropWindow, for a window of any length: the window
// spans the whole map across and is `length` entries long along x (alongX)
// or y. scores[p], p = 0 .. count - 1, is the score of the window at offset
// p: with half = length >> 1, sum over j = 0 .. length - 1, in this order, of
// c x profile[p + j] / (|j - half| + c) in double, truncated to an integer
// after every term. Needs c >= 1, 1 <= length and count - 1 + length <= the
// map's size along the axis. Map sides up to 500 keep every score in 32 bits.
void ScoreWindowPositions(const uint8_t* map, int32_t width, int32_t height, bool alongX,
                          int32_t length, int32_t c, int32_t count, int32_t* scores);

// The map's column sums (alongX) or row sums.
std::vector<int32_t> WindowProfile(const uint8_t* map, int32_t width, int32_t height, bool alongX);

// ScoreWindowPositions' score of the one window at offset p of the profile.
int32_t CentredScoreAt(const std::vector<int32_t>& profile, int32_t p, int32_t length, int32_t c);

// The photo model's scores of the same windows: sums[p] is the plain sum of
// the profile inside the window at offset p (a crop keeps most of a subject
// when it holds most of its saliency, wherever in the crop that lies). Sizes
// up to 500 keep every sum within 32 bits (255 x 500 x 500).
void SumWindowPositions(const std::vector<int32_t>& profile, int32_t length, int32_t count, int32_t* sums);

// The first best of count windows by the photo model's rule: the largest
// sum, and among equal sums the largest centre-weighted score (CentredScoreAt
// with c; a subject wholly inside several windows goes to the one that
// centres it best), computed only for the windows that tie.
int32_t BestPhotoWindow(const std::vector<int32_t>& profile, const int32_t* sums, int32_t count, int32_t length,
                        int32_t c);

// FindCropWindow by the photo model's rule: every offset 0 .. L - S is a
// candidate (the window touching the far edge too), ranked by BestPhotoWindow
// with c = max((S/2) / 3, 1). A square map gives (0, 0, W, W), a short side
// of 0 (0, 0, 0, 0). All four out-parameters are written.
void FindPhotoCropWindow(const uint8_t* map, int32_t width, int32_t height, int32_t* x, int32_t* y,
                         int32_t* cropWidth, int32_t* cropHeight);

}  // namespace findrect

#endif
