// SPDX-License-Identifier: Apache-2.0
#include "api/working_picture.h"

#include <cstddef>
#include <cstring>
#include <string>

namespace findrect {
namespace {

// Columns 0, step, 2 step, ... of one row into workingWidth BGR pixels. One
// loop per format keeps the format test out of the pixel loop.
void SampleRow(const uint8_t* row, PixelFormat format, int32_t step, int32_t workingWidth, uint8_t* out) {
  // Bytes from one sampled pixel to the next: step 4 in kRgb8 is 12.
  const size_t pitch = static_cast<size_t>(step) * static_cast<size_t>(BytesPerPixel(format));
  const size_t count = static_cast<size_t>(workingWidth);
  switch (format) {
    case PixelFormat::kArgb32:
      for (size_t c = 0; c < count; ++c) {
        uint32_t v = 0;
        std::memcpy(&v, row + c * pitch, sizeof v);  // rows of any stride need not be aligned
        // Shifting the whole word takes blue from the low bits whatever the machine's byte order;
        // the top byte is dropped.
        out[3 * c] = static_cast<uint8_t>(v & 0xFF);
        out[3 * c + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
        out[3 * c + 2] = static_cast<uint8_t>((v >> 16) & 0xFF);
      }
      break;
    case PixelFormat::kRgb8:
    case PixelFormat::kRgba8:
      // One loop serves both formats: only the pitch differs, and the fourth byte of kRgba8 is not
      // read.
      for (size_t c = 0; c < count; ++c) {
        const uint8_t* p = row + c * pitch;
        out[3 * c] = p[2];
        out[3 * c + 1] = p[1];
        out[3 * c + 2] = p[0];
      }
      break;
    case PixelFormat::kBgra8:
      for (size_t c = 0; c < count; ++c) {
        const uint8_t* p = row + c * pitch;
        out[3 * c] = p[0];
        out[3 * c + 1] = p[1];
        out[3 * c + 2] = p[2];
      }
      break;
    case PixelFormat::kGrey8:
      for (size_t c = 0; c < count; ++c) {
        const uint8_t g = row[c * pitch];
        // Grey fills all three channels, so later stages see the same BGR layout for every format.
        out[3 * c] = g;
        out[3 * c + 1] = g;
        out[3 * c + 2] = g;
      }
      break;
  }
}

}  // namespace

Status SampleWorkingPicture(const PictureView& picture, const WorkingGeometry& geometry, uint8_t* bgr) {
  const int64_t stride = picture.strideBytes != 0
                             ? picture.strideBytes
                             : static_cast<int64_t>(picture.width) * BytesPerPixel(picture.format);
  // Byte pointer, because the stride counts bytes, not pixels.
  const uint8_t* base = static_cast<const uint8_t*>(picture.pixels);
  const size_t outRow = 3 * static_cast<size_t>(geometry.workingWidth);
  for (int32_t r = 0; r < geometry.workingHeight; ++r) {
    // 64-bit: row x step x stride may pass 2^31 for a huge picture.
    const uint8_t* row = base + static_cast<size_t>(r) * static_cast<size_t>(geometry.step) * static_cast<size_t>(stride);
    SampleRow(row, picture.format, geometry.step, geometry.workingWidth, bgr + static_cast<size_t>(r) * outRow);
  }
  // This overload cannot fail; it returns a Status so that RunOn can call either overload the same
  // way.
  return Status::Ok();
}

// Asks for rows 0, step, 2 step and so on in rising order. Each row is copied out before the next
// readRow, so the reader may reuse one buffer.
Status SampleWorkingPicture(const RowSource& picture, const WorkingGeometry& geometry, uint8_t* bgr) {
  const size_t outRow = 3 * static_cast<size_t>(geometry.workingWidth);
  for (int32_t r = 0; r < geometry.workingHeight; ++r) {
    // Fits in 32 bits: the last row is (workingHeight - 1) x step, which is below the picture's
    // height.
    const int32_t row = r * geometry.step;
    // Reset for each row, so a reader that reports success without setting the pointer is caught
    // below instead of the previous row being used again.
    const void* data = nullptr;
    Status status = picture.readRow(row, &data);
    // Rows already sampled stay in bgr, so its content is incomplete after an error; RunOn returns
    // without using it.
    if (!status.ok()) return status;
    if (data == nullptr) {
      return Status(StatusCode::kReadFailed, "readRow gave no pixels for row " + std::to_string(row));
    }
    SampleRow(static_cast<const uint8_t*>(data), picture.format, geometry.step, geometry.workingWidth,
              bgr + static_cast<size_t>(r) * outRow);
  }
  return Status::Ok();
}

}  // namespace findrect
