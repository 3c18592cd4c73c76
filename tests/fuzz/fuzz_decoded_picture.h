// SPDX-License-Identifier: Apache-2.0
// What every decoder's fuzz target checks of its answer: a picture within the
// pixel limit, whole, or a refusal with a reason; and of its header probe.
#ifndef FINDRECT_TESTS_FUZZ_FUZZ_DECODED_PICTURE_H
#define FINDRECT_TESTS_FUZZ_FUZZ_DECODED_PICTURE_H

#include <cstdint>
#include <string>

#include "fuzz_bytes.h"
#include "findrect/imageio/picture_metadata.h"
#include "findrect/imageio/image_decode.h"
#include "findrect/status.h"

namespace findrect {
namespace fuzz {

// Small enough that a lying header cannot make a decoder allocate much.
constexpr uint64_t kDecodeLimit = uint64_t{1} << 20;

inline void CheckDecoded(const Status& status, const imageio::DecodedImage& image,
                         const imageio::PictureMetadata& metadata, const char* prefix) {
  if (!status.ok()) {
    Check(status.message().rfind(prefix, 0) == 0 && status.message().size() > std::string(prefix).size(),
          "a refused input comes with a message naming its format");
    Check(status.code() == StatusCode::kInvalidArgument || status.code() == StatusCode::kOutOfMemory,
          "a refusal is of the file or of memory");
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

// One input through a format's decoder and its header probe, both held to
// the checks above; prefix is the decoder's "WebP: " and the like.
template <typename Decode, typename ReadHeader>
int FuzzDecoder(const uint8_t* data, size_t size, Decode decode, ReadHeader readHeader, const char* prefix) {
  imageio::DecodedImage image;
  imageio::PictureMetadata metadata;
  const Status status = decode(data, size, kDecodeLimit, &image, &metadata);
  CheckDecoded(status, image, metadata, prefix);
  imageio::PictureHeader header;
  const Status headerStatus = readHeader(data, size, kDecodeLimit, &header);
  CheckHeader(headerStatus, header, status, image);
  return 0;
}

}  // namespace fuzz
}  // namespace findrect

#endif  // FINDRECT_TESTS_FUZZ_FUZZ_DECODED_PICTURE_H
