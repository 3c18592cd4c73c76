// SPDX-License-Identifier: Apache-2.0
#include "findrect/imageio/sampled_rows.h"

#include <cstring>
#include <string>

#include "findrect/status.h"

namespace findrect {
namespace imageio {

// Presents a sampled picture as a full-size RGB row source in which only the sampled pixels are
// filled in. The reader keeps references to samples and scratch, so both must outlive it, and each
// successful read overwrites the row handed out before.
RowSource SampledRows(const SampledImage& samples, std::vector<uint8_t>* scratch) {
  RowSource source;
  source.width = samples.width;
  source.height = samples.height;
  source.format = PixelFormat::kRgb8;
  scratch->assign(static_cast<size_t>(samples.width) * 3, 0);
  source.readRow = [&samples, scratch](int32_t row, const void** data) {
    const int32_t r = row / samples.step;
    if (row % samples.step != 0 || r >= samples.sampledHeight) {
      return Status(StatusCode::kInternal, "row " + std::to_string(row) + " was not sampled");
    }
    const uint8_t* in = samples.rgb.data() + static_cast<size_t>(r) * static_cast<size_t>(samples.sampledWidth) * 3;
    for (int32_t c = 0; c < samples.sampledWidth; ++c) {
      // With step 4, sampled column 3 lands on pixel 12, byte 36; the pixels between stay zero.
      std::memcpy(scratch->data() + static_cast<size_t>(c) * static_cast<size_t>(samples.step) * 3, in + 3 * c, 3);
    }
    *data = scratch->data();
    return Status::Ok();
  };
  return source;
}

}  // namespace imageio
}  // namespace findrect
