// SPDX-License-Identifier: Apache-2.0
// Fuzzes the command-line tool's picture decoding (JPEG with its EXIF
// orientation, PNG) on arbitrary bytes: the decoder must either name an error
// or return a picture within the pixel limit, never crash, hang or allocate
// far beyond that limit (the runner sets -rss_limit_mb and -malloc_limit_mb).
// The sampling decoder must agree with the full one: the same failures, and
// exactly the full picture's pixels at every step-th row and column; the
// header reader must give the decoded size, or the decoder's own refusal.
#include <cstdint>
#include <string>

#include "findrect/findrect.h"
#include "fuzz_decoded_picture.h"
#include "findrect/imageio/image_decode.h"
#include "findrect/imageio/upright_sampler.h"

namespace findrect {
namespace fuzz {
namespace {

using imageio::DecodedImage;
using imageio::DecodeImage;

constexpr uint64_t MaxPixels = kDecodeLimit;

void Run(const uint8_t* data, size_t size) {
  DecodedImage image;
  const Status status = DecodeImage(data, size, MaxPixels, &image);
  const bool ok = status.ok();
  if (ok) {
    Check(image.width >= 1 && image.height >= 1, "a decoded picture has both sides at least 1");
    const uint64_t n = static_cast<uint64_t>(image.width) * static_cast<uint64_t>(image.height);
    Check(n <= MaxPixels, "a decoded picture respects the pixel limit");
    Check(image.argb.size() == n, "a decoded picture holds width x height pixels");
  } else {
    Check(!status.message().empty(), "a refused input comes with a message");
    Check(status.code() == StatusCode::kInvalidArgument, "bytes in memory are refused as a bad file");
  }
  // The header agrees with the picture, and refuses what it refuses with the
  // decoder's reason; the data after it may still be bad.
  imageio::PictureHeader header;
  const Status headerStatus = imageio::ReadPictureHeader(data, size, MaxPixels, &header);
  if (ok) {
    Check(headerStatus.ok() && header.width == image.width && header.height == image.height,
          "the header gives the size");
  }
  if (!headerStatus.ok()) {
    Check(!ok && headerStatus.message() == status.message() && headerStatus.code() == status.code(),
          "a refused header is the decoder's refusal");
  }
  // The search's own step, and one that varies with the input (0 included).
  CheckSampling(data, size, status, image);
}

}  // namespace
}  // namespace fuzz
}  // namespace findrect

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  findrect::fuzz::Run(data, size);
  return 0;
}
