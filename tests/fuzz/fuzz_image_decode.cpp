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
#include "fuzz_bytes.h"
#include "findrect/imageio/image_decode.h"
#include "findrect/imageio/upright_sampler.h"

namespace findrect {
namespace fuzz {
namespace {

using imageio::DecodedImage;
using imageio::DecodeImage;
using imageio::DecodeSampledImage;
using imageio::SampledImage;
using imageio::StepChooser;

// Small enough that a lying header cannot make the decoder allocate much.
constexpr uint64_t MaxPixels = uint64_t{1} << 20;

// The step the crop search takes for a picture: halve the long side to 500.
int32_t SearchStep(int32_t width, int32_t height) {
  int32_t longSide = width > height ? width : height;
  int32_t step = 1;
  while (longSide > MaxWorkingSide) {
    longSide >>= 1;
    step <<= 1;
  }
  return step;
}

void CheckSamples(const uint8_t* data, size_t size, const Status& fullStatus, const DecodedImage& full,
                  const StepChooser& chooseStep) {
  SampledImage sampled;
  const Status status = DecodeSampledImage(data, size, MaxPixels, chooseStep, &sampled);
  Check(status.ok() == fullStatus.ok(), "the sampling decoder fails exactly when the full one does");
  if (!status.ok()) {
    Check(!status.message().empty(), "a refused input comes with a message");
    Check(status.code() == fullStatus.code(), "and for the same kind of reason");
    return;
  }
  Check(sampled.width == full.width && sampled.height == full.height, "both decoders see the upright size");
  const int32_t step = chooseStep(full.width, full.height);
  Check(sampled.step == step, "the sampler takes the chosen step");
  if (step == 0) return;
  Check(sampled.sampledWidth == full.width / step && sampled.sampledHeight == full.height / step,
        "the samples cover width / step x height / step");
  Check(sampled.rgb.size() == 3 * static_cast<size_t>(sampled.sampledWidth) * sampled.sampledHeight,
        "three bytes a sample");
  for (int32_t r = 0; r < sampled.sampledHeight; ++r) {
    for (int32_t c = 0; c < sampled.sampledWidth; ++c) {
      const uint32_t v = full.argb[static_cast<size_t>(r) * step * full.width + static_cast<size_t>(c) * step];
      const uint8_t* b = &sampled.rgb[3 * (static_cast<size_t>(r) * sampled.sampledWidth + c)];
      Check(b[2] == (v & 0xFF) && b[1] == ((v >> 8) & 0xFF) && b[0] == ((v >> 16) & 0xFF),
            "a sample equals the full picture's pixel");
    }
  }
}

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
  CheckSamples(data, size, status, image, SearchStep);
  const int32_t other = static_cast<int32_t>(size % 6);
  CheckSamples(data, size, status, image, [other](int32_t, int32_t) { return other; });
}

}  // namespace
}  // namespace fuzz
}  // namespace findrect

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  findrect::fuzz::Run(data, size);
  return 0;
}
