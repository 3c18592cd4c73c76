// SPDX-License-Identifier: Apache-2.0
#include "crop/locate_square_crop.h"

#include <algorithm>
#include <cstddef>

namespace findrect {

// Shrinks a picture by picking pixels at a regular spacing, without averaging: the shift is found
// from the long side alone, and the copy reads packed 32-bit pixels into rows of three bytes each.
int32_t ReductionShift(int32_t width, int32_t height) {
  int32_t longSide = std::max(width, height);
  int32_t k = 0;
  // Repeated halving rounds down just as one shift by k does: 1001 becomes 500, then 250.
  while (longSide > MaxWorkingSide) {
    longSide >>= 1;
    ++k;
  }
  return k;
}

void SampleBgrImage(const uint32_t* pixels, int32_t fullWidth, int32_t step, uint8_t* bgr,
                    int32_t reducedWidth, int32_t reducedHeight, int32_t stride) {
  for (int32_t r = 0; r < reducedHeight; ++r) {
    // 64-bit: row x step x fullWidth may pass 2^31 for a caller's huge picture.
    const uint32_t* source =
        pixels + static_cast<size_t>(r) * static_cast<size_t>(step) * static_cast<size_t>(fullWidth);
    uint8_t* out = bgr + static_cast<size_t>(r) * static_cast<size_t>(stride);
    for (int32_t c = 0; c < reducedWidth; ++c) {
      const uint32_t v = source[static_cast<size_t>(c) * static_cast<size_t>(step)];
      // The lowest byte goes first: 0xFF102030 is stored as 0x30, 0x20, 0x10.
      out[3 * c] = static_cast<uint8_t>(v & 0xFF);
      out[3 * c + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
      out[3 * c + 2] = static_cast<uint8_t>((v >> 16) & 0xFF);
    }
  }
}

}  // namespace findrect
