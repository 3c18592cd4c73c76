// SPDX-License-Identifier: Apache-2.0
// A small copy of a picture kept while it is decoded, for thumbnails: every
// factor x factor block of stored pixels becomes its mean, then the blocks
// are turned upright by the EXIF orientation, so the full picture never has
// to be held to make a thumbnail of it.
#ifndef FINDRECT_IMAGEIO_REDUCED_COPY_H
#define FINDRECT_IMAGEIO_REDUCED_COPY_H

#include <cstdint>
#include <functional>
#include <vector>

#include "findrect/imageio/pixel_vector.h"
#include "findrect/picture.h"
#include "findrect/status.h"

namespace findrect {
namespace imageio {

// The blocks of the upright picture (fullWidth x fullHeight). Along each
// axis block k covers the upright pixels [origin + k x factor, origin +
// (k + 1) x factor) that lie inside the picture; origin is 0, or negative
// where the orientation runs the stored axis backwards (the stored picture's
// blocks start at its own first pixel), so the first and last blocks may be
// partial: each is the mean of the pixels it has. factor 1 is the picture
// itself.
struct ReducedImage {
  int32_t fullWidth = 0;
  int32_t fullHeight = 0;
  int32_t factor = 0;  // 0: nothing was kept
  int32_t originX = 0;
  int32_t originY = 0;
  int32_t width = 0;   // blocks across: ceil(fullWidth / factor)
  int32_t height = 0;
  PixelVector argb;    // width x height, 0xFF << 24 | R << 16 | G << 8 | B
};

// The factors for an upright width x height picture: one copy is kept for
// each (each 1 or more), none for an empty list.
using FactorChooser = std::function<std::vector<int32_t>(int32_t width, int32_t height)>;

// Takes the stored rows of a picture, in order, and leaves their reduced,
// upright copy in *out once the last row is in.
class BoxReducer {
 public:
  // Sets *out up for a picture stored storedWidth x storedHeight with the
  // given EXIF orientation, reduced by factor (0: no copy). False when the
  // memory cannot be had.
  bool Begin(int orientation, int32_t storedWidth, int32_t storedHeight, int32_t factor, ReducedImage* out);
  // Stored row storedRow (storedWidth ARGB pixels); rows come in order, each
  // once. Should memory run out for turning the copy upright, *out is left
  // empty (factor 0).
  void TakeRow(int32_t storedRow, const uint32_t* argb);

 private:
  void FinishBlockRow(int32_t blockRow, int32_t rowsInBlock);

  ReducedImage* out_ = nullptr;
  int orientation_ = 1;
  int32_t storedWidth_ = 0;
  int32_t storedHeight_ = 0;
  int32_t factor_ = 0;
  int32_t blocksAcross_ = 0;
  int32_t rowsTaken_ = 0;  // in the block row being summed
  // The column sums of the block row being summed, one per byte of a pixel;
  // 16 bits while they cannot overflow (factor <= 257), else 32.
  std::vector<uint16_t> narrow_;
  std::vector<uint32_t> wide_;
};

// The copy BoxReducer makes of the picture stored in the given EXIF
// orientation, made here from its upright pixels (any PixelFormat): the same
// blocks and the same means, bit for bit. kOutOfMemory when memory runs out;
// CheckPicture's refusals, and a factor below 1, kInvalidArgument.
Status ReduceUpright(const PictureView& upright, int orientation, int32_t factor, ReducedImage* out);

}  // namespace imageio
}  // namespace findrect

#endif  // FINDRECT_IMAGEIO_REDUCED_COPY_H
