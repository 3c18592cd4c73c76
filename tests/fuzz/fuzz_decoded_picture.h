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
#include "findrect/imageio/format_sniff.h"
#include "findrect/imageio/image_decode.h"
#include "findrect/imageio/upright_sampler.h"
#include "findrect/status.h"

namespace findrect {
namespace fuzz {

// Small enough that a lying header cannot make a decoder allocate much.
constexpr uint64_t kDecodeLimit = uint64_t{1} << 20;

// Bytes in memory within the limit are refused as a bad file: the fuzzer's
// inputs never run the process out of memory.
inline void CheckDecoded(const Status& status, const imageio::DecodedImage& image,
                         const imageio::PictureMetadata& metadata, const char* prefix) {
  if (!status.ok()) {
    Check(status.message().rfind(prefix, 0) == 0 && status.message().size() > std::string(prefix).size(),
          "a refused input comes with a message naming its format");
    Check(status.code() == StatusCode::kInvalidArgument, "a refused input is refused as a bad file");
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
inline void CheckHeader(const Status& headerStatus, const imageio::PictureHeader& header, const Status& status,
                        const imageio::DecodedImage& image) {
  if (!headerStatus.ok()) {
    Check(!status.ok() && headerStatus.message() == status.message() && headerStatus.code() == status.code(),
          "a refused header is the decoder's refusal");
    Check(header.width == 0 && header.height == 0, "a refused header leaves no size");
    return;
  }
  if (!status.ok()) return;
  Check(header.width == image.width && header.height == image.height, "the header gives the decoded size");
  Check(header.orientation == image.orientation, "the header gives the decoded orientation");
}

// The step the crop search takes for a picture: halve the long side to 500.
inline int32_t SearchStep(int32_t width, int32_t height) { return WorkingGeometryFor(width, height).step; }

// The sampling decoder agrees with the full one: the same failures, and
// exactly the full picture's pixels at every step-th row and column.
inline void CheckSamples(const uint8_t* data, size_t size, const Status& fullStatus, const imageio::DecodedImage& full,
                         const imageio::StepChooser& chooseStep) {
  imageio::SampledImage sampled;
  const Status status = imageio::DecodeSampledImage(data, size, kDecodeLimit, chooseStep, &sampled);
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

// The search's own step, and one that varies with the input (0 included).
inline void CheckSampling(const uint8_t* data, size_t size, const Status& fullStatus,
                          const imageio::DecodedImage& full) {
  CheckSamples(data, size, fullStatus, full, SearchStep);
  const int32_t other = static_cast<int32_t>(size % 6);
  CheckSamples(data, size, fullStatus, full, [other](int32_t, int32_t) { return other; });
}

// One input through a format's decoder, its header probe and, when the
// input's first bytes name that format (the decoders themselves also take
// bare bitstreams that no reader hands them), the sampling decoder, all held
// to the checks above; prefix is the decoder's "WebP: " and the like.
template <typename Decode, typename ReadHeader>
int FuzzDecoder(const uint8_t* data, size_t size, Decode decode, ReadHeader readHeader, const char* prefix,
                imageio::PictureFormat format) {
  imageio::DecodedImage image;
  imageio::PictureMetadata metadata;
  const Status status = decode(data, size, kDecodeLimit, &image, &metadata);
  CheckDecoded(status, image, metadata, prefix);
  imageio::PictureHeader header;
  const Status headerStatus = readHeader(data, size, kDecodeLimit, &header);
  CheckHeader(headerStatus, header, status, image);
  if (imageio::SniffFormat(data, size) == format) CheckSampling(data, size, status, image);
  return 0;
}

}  // namespace fuzz
}  // namespace findrect

#endif  // FINDRECT_TESTS_FUZZ_FUZZ_DECODED_PICTURE_H
