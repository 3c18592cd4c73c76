// SPDX-License-Identifier: Apache-2.0
#include "tools/thumbnails.h"

#include <numeric>
#include <utility>

#ifdef FINDRECT_HAVE_EXTRA_FORMATS
#include "findrect/imageio/rgb_resize.h"
#endif
#include "tools/output_images.h"

namespace findrect {

std::vector<AspectRatio> ThumbnailAspects(const std::vector<ThumbnailSize>& sizes) {
  std::vector<AspectRatio> aspects;
  for (const ThumbnailSize& s : sizes) {
    const int32_t d = std::gcd(s.width, s.height);
    aspects.push_back(AspectRatio{s.width / d, s.height / d});
  }
  return aspects;
}

bool MakeThumbnails(const imageio::DecodedImage& image, const std::vector<ThumbnailSize>& sizes,
                    const std::vector<Crop>& crops, bool upscale, std::vector<Thumbnail>* out,
                    std::vector<std::string>* notes, std::string* error) {
  out->clear();
  for (size_t i = 0; i < sizes.size() && i < crops.size(); ++i) {
    const ThumbnailSize& size = sizes[i];
    const std::string name = std::to_string(size.width) + "x" + std::to_string(size.height);
    imageio::Raster crop = CropRaster(image, crops[i].rect);
    if (crop.width < 1 || crop.height < 1) {
      *error = "no crop of ratio " + name + " fits the " + std::to_string(image.width) + "x" +
               std::to_string(image.height) + " picture";
      return false;
    }
    Thumbnail t;
    t.size = size;
    if ((crop.width < size.width || crop.height < size.height) && !upscale) {
      notes->push_back("the " + name + " crop is only " + std::to_string(crop.width) + "x" +
                       std::to_string(crop.height) + ": written at that size (--upscale enlarges it)");
      t.raster = std::move(crop);
    } else {
      t.raster.width = size.width;
      t.raster.height = size.height;
      t.raster.channels = 3;
#ifdef FINDRECT_HAVE_EXTRA_FORMATS
      if (!imageio::ResizeRgb(crop.samples.data(), crop.width, crop.height, static_cast<size_t>(crop.width) * 3,
                              size.width, size.height, &t.raster.samples, error)) {
        return false;
      }
#else
      *error = "this findrect was built without resizing (libswscale)";
      return false;
#endif
    }
    out->push_back(std::move(t));
  }
  return true;
}

}  // namespace findrect
