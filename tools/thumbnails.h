// SPDX-License-Identifier: Apache-2.0
// The --size outputs: for each size, the crop of its ratio (found on the one
// analysis of the picture) resized to exactly that size.
#ifndef FINDRECT_TOOLS_THUMBNAILS_H
#define FINDRECT_TOOLS_THUMBNAILS_H

#include <string>
#include <vector>

#include "findrect/findrect.h"
#include "findrect/imageio/image_decode.h"
#include "findrect/imageio/raster.h"
#include "findrect/imageio/reduced_copy.h"
#include "tools/cli_options.h"

namespace findrect {

struct Thumbnail {
  ThumbnailSize size;      // as asked
  imageio::Raster raster;  // the crop resized (or, see MakeThumbnails, at its own size)
  bool enlarged = false;   // the crop was smaller than the size on a side
};

// The aspect ratio of each size, in lowest terms (1080x1350 is 4:5), for
// Analysis::FindCrops.
std::vector<AspectRatio> ThumbnailAspects(const std::vector<ThumbnailSize>& sizes);

// The pixels thumbnails are made from: the decoded picture, or the reduced
// copies kept while it was sampled, one for each factor
// imageio::ThumbnailReductions gives; one of the two.
struct ThumbnailSource {
  const imageio::DecodedImage* image = nullptr;
  const std::vector<imageio::ReducedImage>* reduced = nullptr;
};

// Resamples only the pixels of each crop (crops[i] for sizes[i]) to its size
// with a Lanczos filter (imageio::ResampleCrop), so every thumbnail is
// exactly its size. Unless enlarge is set, a crop smaller than its size on
// either side is kept at its own size instead, with a note (a reduced copy
// for such a size is the picture itself). Fails when a crop is empty or
// resampling fails (kOutOfMemory when memory ran out).
Status MakeThumbnails(const ThumbnailSource& source, const std::vector<ThumbnailSize>& sizes,
                      const std::vector<Crop>& crops, bool enlarge, std::vector<Thumbnail>* out,
                      std::vector<std::string>* notes);

}  // namespace findrect

#endif  // FINDRECT_TOOLS_THUMBNAILS_H
