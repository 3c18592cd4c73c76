// SPDX-License-Identifier: Apache-2.0
#include "tools/thumbnails.h"

#include <numeric>
#include <utility>

#include "findrect/imageio/crop_resample.h"
#include "tools/output_images.h"

namespace findrect {

// Turns requested sizes into ratios to search for, then turns the crops found into thumbnail
// rasters. The two steps are tied by index: crops[i] must be the result for the ratio made from
// sizes[i]. Each crop is either copied at its own size or resampled.
std::vector<AspectRatio> ThumbnailAspects(const std::vector<ThumbnailSize>& sizes) {
  std::vector<AspectRatio> aspects;
  for (const ThumbnailSize& s : sizes) {
    // 1280x720 has d = 80 and gives 16:9. At least one side must be nonzero, or d would be 0.
    const int32_t d = std::gcd(s.width, s.height);
    aspects.push_back(AspectRatio{s.width / d, s.height / d});
  }
  return aspects;
}

namespace {

// A thumbnail from the copy of its factor, made here from the decoded
// picture when only that is at hand (the overlay's road), so it is the same
// thumbnail either way.
Status ResampleFromCopy(const imageio::ReducedImage* reduced, const imageio::DecodedImage* image, int32_t factor,
                        const CropRect& rect, const ThumbnailSize& size, std::vector<uint8_t>* rgb) {
  imageio::ReducedImage made;
  if (reduced == nullptr) {
    const Status status = imageio::ReduceUpright(ArgbPicture(image->argb.data(), image->width, image->height),
                                                 image->orientation, factor, &made);
    if (!status.ok()) return status;
    reduced = &made;
  }
  return imageio::ResampleCrop(*reduced, rect, size.width, size.height, rgb);
}

}  // namespace

Status MakeThumbnails(const ThumbnailSource& source, const std::vector<ThumbnailSize>& sizes,
                      const std::vector<Crop>& crops, bool enlarge, std::vector<Thumbnail>* out,
                      std::vector<std::string>* notes) {
  out->clear();
  const bool whole = source.image != nullptr;
  if (!whole && source.reduced->empty()) {
    return Status(StatusCode::kInternal, "no reduced picture to make thumbnails from");
  }
  const int32_t width = whole ? source.image->width : source.reduced->front().fullWidth;
  const int32_t height = whole ? source.image->height : source.reduced->front().fullHeight;
  for (size_t i = 0; i < sizes.size() && i < crops.size(); ++i) {
    const ThumbnailSize& size = sizes[i];
    const std::string name = std::to_string(size.width) + "x" + std::to_string(size.height);
    const CropRect& rect = crops[i].rect;
    if (rect.width < 1 || rect.height < 1) {
      return Status(StatusCode::kInvalidArgument, "no crop of ratio " + name + " fits the " + std::to_string(width) +
                                                      "x" + std::to_string(height) + " picture");
    }
    // The copy of this size's own factor.
    const imageio::ReducedImage* reduced = nullptr;
    const int32_t factor = imageio::ThumbnailReductionFor(width, height, size.width, size.height);
    for (size_t c = 0; !whole && c < source.reduced->size(); ++c) {
      if ((*source.reduced)[c].factor == factor) reduced = &(*source.reduced)[c];
    }
    if (!whole && reduced == nullptr) {
      return Status(StatusCode::kInternal, "no reduced picture for the " + name + " thumbnail");
    }
    Thumbnail t;
    t.size = size;
    t.enlarged = rect.width < size.width || rect.height < size.height;
    if (t.enlarged && !enlarge) {
      t.enlarged = false;
      notes->push_back("the " + name + " crop is only " + std::to_string(rect.width) + "x" +
                       std::to_string(rect.height) + ": written at that size, smaller than asked (--no-enlarge)");
      if (whole) {
        t.raster = CropRaster(*source.image, rect);
      } else if (reduced->factor == 1) {  // always, for a crop smaller than its size
        t.raster = CropRaster(reduced->argb.data(), reduced->width, rect);
      } else {
        return Status(StatusCode::kInternal, "the " + name + " crop was asked of a reduced picture");
      }
    } else {
      t.raster.width = size.width;
      t.raster.height = size.height;
      t.raster.channels = 3;
      // From the decoded picture the same as from a copy of factor 1; a
      // larger factor needs its copy.
      const Status resampled =
          whole && factor == 1
              ? imageio::ResampleCrop(*source.image, rect, size.width, size.height, &t.raster.samples)
              : ResampleFromCopy(whole ? nullptr : reduced, source.image, factor, rect, size, &t.raster.samples);
      if (!resampled.ok()) return resampled;
    }
    out->push_back(std::move(t));
  }
  return Status::Ok();
}

}  // namespace findrect
