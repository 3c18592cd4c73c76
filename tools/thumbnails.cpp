// SPDX-License-Identifier: Apache-2.0
#include "tools/thumbnails.h"

#include <cstddef>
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

Status MakeThumbnails(const imageio::DecodedImage& image, const std::vector<ThumbnailSize>& sizes,
                      const std::vector<Crop>& crops, bool enlarge, std::vector<Thumbnail>* out,
                      std::vector<std::string>* notes) {
  out->clear();
  for (size_t i = 0; i < sizes.size() && i < crops.size(); ++i) {
    const ThumbnailSize& size = sizes[i];
    const std::string name = std::to_string(size.width) + "x" + std::to_string(size.height);
    const CropRect& rect = crops[i].rect;
    if (rect.width < 1 || rect.height < 1) {
      return Status(StatusCode::kInvalidArgument, "no crop of ratio " + name + " fits the " +
                                                      std::to_string(image.width) + "x" +
                                                      std::to_string(image.height) + " picture");
    }
    Thumbnail t;
    t.size = size;
    t.enlarged = rect.width < size.width || rect.height < size.height;
    if (t.enlarged && !enlarge) {
      t.enlarged = false;
      notes->push_back("the " + name + " crop is only " + std::to_string(rect.width) + "x" +
                       std::to_string(rect.height) + ": written at that size, smaller than asked (--no-enlarge)");
      t.raster = CropRaster(image, rect);
    } else {
      t.raster.width = size.width;
      t.raster.height = size.height;
      t.raster.channels = 3;
#ifdef FINDRECT_HAVE_EXTRA_FORMATS
      // The crop is read in place from the decoded pixels.
      const uint32_t* origin =
          image.argb.data() + static_cast<size_t>(rect.y) * static_cast<size_t>(image.width) + rect.x;
      const Status resized = imageio::ResizeArgbToRgb(origin, rect.width, rect.height,
                                                      static_cast<size_t>(image.width), size.width, size.height,
                                                      &t.raster.samples);
      if (!resized.ok()) return resized;
#else
      return Status(StatusCode::kInvalidArgument, "this findrect was built without resizing (libswscale)");
#endif
    }
    out->push_back(std::move(t));
  }
  return Status::Ok();
}

}  // namespace findrect
