// SPDX-License-Identifier: Apache-2.0
#include "tools/thumbnails.h"

#include <utility>

#include "crop/crop_placement.h"
#include "crop/crop_shape.h"
#ifdef FINDRECT_HAVE_EXTRA_FORMATS
#include "findrect/imageio/rgb_resize.h"
#endif
#include "tools/output_images.h"

namespace findrect {

bool MakeThumbnails(const imageio::DecodedImage& image, const CropAnalysis& analysis,
                    const std::vector<ThumbnailSize>& sizes, bool upscale, std::vector<Thumbnail>* out,
                    std::vector<std::string>* notes, std::string* error) {
  out->clear();
  for (const ThumbnailSize& size : sizes) {
    const std::string name = std::to_string(size.width) + "x" + std::to_string(size.height);
    const CropShape shape = CropShapeFor(image.width, image.height, analysis.shift, size.width, size.height);
    if (shape.width < 1 || shape.height < 1) {
      *error = "no crop of ratio " + name + " fits the " + std::to_string(image.width) + "x" +
               std::to_string(image.height) + " picture";
      return false;
    }
    // The boosts already weigh in the fused map; no rectangle has to be kept.
    const PlacedCrop placed = PlaceCrop(analysis.fusedMap.data(), analysis.workingWidth, analysis.workingHeight,
                                        analysis.shift, image.width, image.height, shape, {});
    Thumbnail t;
    t.size = size;
    t.crop = placed.rect;
    imageio::Raster crop = CropRaster(image, placed.rect);
    if (crop.width < 1 || crop.height < 1) {
      *error = "no crop of ratio " + name + " fits the picture";
      return false;
    }
    const bool smaller = crop.width < size.width || crop.height < size.height;
    if (smaller && !upscale) {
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
