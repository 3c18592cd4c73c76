// SPDX-License-Identifier: Apache-2.0
#include "crop/crop_search.h"

#include "crop/crop_placement.h"
#include "crop/crop_shape.h"

namespace findrect {

Crop SearchCrop(const uint8_t* fusedMap, int32_t workingWidth, int32_t workingHeight, int32_t shift,
                int32_t width, int32_t height, AspectRatio aspect, const std::vector<CropRect>& keep,
                AnalysisModel model) {
  const CropShape shape = CropShapeFor(width, height, shift, aspect.width, aspect.height);
  const PlacedCrop placed =
      PlaceCrop(fusedMap, workingWidth, workingHeight, shift, width, height, shape, keep, model);
  Crop crop;
  crop.aspect = aspect;
  crop.rect = placed.rect;
  crop.kept = placed.kept;
  return crop;
}

}  // namespace findrect
