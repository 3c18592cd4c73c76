// SPDX-License-Identifier: Apache-2.0
#include "tools/thumbnails.h"

#include <numeric>
#include <utility>

#include "findrect/imageio/crop_resample.h"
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

bool MakeThumbnails(const ThumbnailSource& source, const std::vector<ThumbnailSize>& sizes,
                    const std::vector<Crop>& crops, bool enlarge, std::vector<Thumbnail>* out,
                    std::vector<std::string>* notes, std::string* error) {
  out->clear();
  const int32_t width = source.image != nullptr ? source.image->width : source.reduced->fullWidth;
  const int32_t height = source.image != nullptr ? source.image->height : source.reduced->fullHeight;
  for (size_t i = 0; i < sizes.size() && i < crops.size(); ++i) {
    const ThumbnailSize& size = sizes[i];
    const std::string name = std::to_string(size.width) + "x" + std::to_string(size.height);
    const CropRect& rect = crops[i].rect;
    if (rect.width < 1 || rect.height < 1) {
      *error = "no crop of ratio " + name + " fits the " + std::to_string(width) + "x" + std::to_string(height) +
               " picture";
      return false;
    }
    Thumbnail t;
    t.size = size;
    t.enlarged = rect.width < size.width || rect.height < size.height;
    if (t.enlarged && !enlarge) {
      t.enlarged = false;
      notes->push_back("the " + name + " crop is only " + std::to_string(rect.width) + "x" +
                       std::to_string(rect.height) + ": written at that size, smaller than asked (--no-enlarge)");
      if (source.image != nullptr) {
        t.raster = CropRaster(*source.image, rect);
      } else if (source.reduced->factor == 1) {
        t.raster = CropRaster(source.reduced->argb.data(), source.reduced->width, rect);
      } else {
        *error = "the " + name + " crop was asked of a reduced picture";
        return false;
      }
    } else {
      t.raster.width = size.width;
      t.raster.height = size.height;
      t.raster.channels = 3;
      const bool ok = source.image != nullptr
                          ? imageio::ResampleCrop(*source.image, rect, size.width, size.height, &t.raster.samples,
                                                  error)
                          : imageio::ResampleCrop(*source.reduced, rect, size.width, size.height,
                                                  &t.raster.samples, error);
      if (!ok) return false;
    }
    out->push_back(std::move(t));
  }
  return true;
}

}  // namespace findrect
