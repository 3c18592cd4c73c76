// SPDX-License-Identifier: Apache-2.0
// What every decoder's fuzz target checks of its answer: a picture within the
// pixel limit, whole, or a refusal with a reason; and of its header probe.
#ifndef FINDRECT_TESTS_FUZZ_FUZZ_DECODED_PICTURE_H
#define FINDRECT_TESTS_FUZZ_FUZZ_DECODED_PICTURE_H

#include <cstdint>
#include <string>

#include "fuzz_bytes.h"
#include "findrect/imageio/picture_metadata.h"
#include "findrect/findrect.h"
#include "findrect/imageio/image_decode.h"
#include "findrect/imageio/upright_sampler.h"

namespace findrect {
namespace fuzz {

// Small enough that a lying header cannot make a decoder allocate much.
constexpr uint64_t kDecodeLimit = uint64_t{1} << 20;

inline void CheckDecoded(bool ok, const imageio::DecodedImage& image, const imageio::PictureMetadata& metadata,
                         const std::string& error, const char* prefix) {
  if (!ok) {
    Check(!error.empty() && error.rfind(prefix, 0) == 0, "a refused input comes with a message naming its format");
    Check(image.argb.empty() && image.width == 0 && image.height == 0, "a refused input leaves no picture");
    return;
  }
  Check(image.width >= 1 && image.height >= 1, "a decoded picture has both sides at least 1");
  const uint64_t n = static_cast<uint64_t>(image.width) * static_cast<uint64_t>(image.height);
  Check(n <= kDecodeLimit, "a decoded picture respects the pixel limit");
  Check(image.argb.size() == n, "a decoded picture holds width x height pixels");
  for (uint32_t p : image.argb) Check((p >> 24) == 0xFF, "decoded pixels are opaque");
  Check(metadata.exif.empty() || metadata.exif.size() >= 14, "kept EXIF starts with its prefix and a TIFF header");
}

// A format's header probe refuses only what its decoder refuses, with the
// same reason, and gives the decoded size and orientation when both succeed
// (the data after the header may still be bad).
inline void CheckHeader(bool headerOk, const imageio::PictureHeader& header, const std::string& headerError, bool ok,
                        const imageio::DecodedImage& image, const std::string& error) {
  if (!headerOk) {
    Check(!ok && headerError == error, "a refused header is the decoder's refusal");
    Check(header.width == 0 && header.height == 0, "a refused header leaves no size");
    return;
  }
  if (!ok) return;
  Check(header.width == image.width && header.height == image.height, "the header gives the decoded size");
  Check(header.orientation == image.orientation, "the header gives the decoded orientation");
}

// The step the crop search takes for a picture: halve the long side to 500.
inline int32_t SearchStep(int32_t width, int32_t height) { return WorkingGeometryFor(width, height).step; }

// The sampling decoder agrees with the full one: the same failures, and
// exactly the full picture's pixels at every step-th row and column.
inline void CheckSamples(const uint8_t* data, size_t size, bool fullOk, const imageio::DecodedImage& full,
                         const imageio::StepChooser& chooseStep) {
  imageio::SampledImage sampled;
  std::string error;
  const bool ok = imageio::DecodeSampledImage(data, size, kDecodeLimit, chooseStep, &sampled, &error);
  Check(ok == fullOk, "the sampling decoder fails exactly when the full one does");
  if (!ok) {
    Check(!error.empty(), "a refused input comes with a message");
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

// The search's own step, and one that varies with the input (0 included).
inline void CheckSampling(const uint8_t* data, size_t size, bool fullOk, const imageio::DecodedImage& full) {
  CheckSamples(data, size, fullOk, full, SearchStep);
  const int32_t other = static_cast<int32_t>(size % 6);
  CheckSamples(data, size, fullOk, full, [other](int32_t, int32_t) { return other; });
}

// One input through a format's decoder, its header probe and the sampling
// decoder, all held to the checks above; prefix is the decoder's "WebP: "
// and the like.
template <typename Decode, typename ReadHeader>
int FuzzDecoder(const uint8_t* data, size_t size, Decode decode, ReadHeader readHeader, const char* prefix) {
  imageio::DecodedImage image;
  imageio::PictureMetadata metadata;
  std::string error;
  const bool ok = decode(data, size, kDecodeLimit, &image, &metadata, &error);
  CheckDecoded(ok, image, metadata, error, prefix);
  imageio::PictureHeader header;
  std::string headerError;
  const bool headerOk = readHeader(data, size, kDecodeLimit, &header, &headerError);
  CheckHeader(headerOk, header, headerError, ok, image, error);
  CheckSampling(data, size, ok, image);
  return 0;
}

}  // namespace fuzz
}  // namespace findrect

#endif  // FINDRECT_TESTS_FUZZ_FUZZ_DECODED_PICTURE_H
