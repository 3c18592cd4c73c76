// SPDX-License-Identifier: Apache-2.0
// The --size outputs: for each size, the crop of its ratio from one
// analysis, resized to exactly that size.
#ifndef FINDRECT_TOOLS_THUMBNAILS_H
#define FINDRECT_TOOLS_THUMBNAILS_H

#include <string>
#include <vector>

#include "findrect/findrect.h"
#include "findrect/imageio/image_decode.h"
#include "findrect/imageio/raster.h"
#include "tools/cli_options.h"

namespace findrect {

struct Thumbnail {
  ThumbnailSize size;          // as asked
  CropRect crop{0, 0, 0, 0};   // the crop of its ratio, in upright picture pixels
  imageio::Raster raster;      // the crop resized (or, see MakeThumbnails, at its own size)
};

// Places the crop of ratio W:H on the analysis' fused map (the square search
// for square sizes, so a WxW thumbnail shows exactly the square crop) and
// resamples only the crop's pixels to W x H. A crop smaller than W x H on
// either side is kept at its own size with a note, unless upscale is set.
// False with a reason when a ratio has no crop in this picture or resizing
// fails.
bool MakeThumbnails(const imageio::DecodedImage& image, const CropAnalysis& analysis,
                    const std::vector<ThumbnailSize>& sizes, bool upscale, std::vector<Thumbnail>* out,
                    std::vector<std::string>* notes, std::string* error);

}  // namespace findrect

#endif  // FINDRECT_TOOLS_THUMBNAILS_H
