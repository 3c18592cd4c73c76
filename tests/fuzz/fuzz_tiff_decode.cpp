// SPDX-License-Identifier: Apache-2.0
// Fuzzes the TIFF decoder on arbitrary bytes: it must name an error or return
// a whole picture within the pixel limit, never crash, hang or allocate far
// beyond that limit (the runner sets -rss_limit_mb and -malloc_limit_mb).
// Its header probe must agree with it.
#include <cstdint>
#include <string>

#include "fuzz_decoded_picture.h"
#include "findrect/imageio/tiff_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  findrect::imageio::DecodedImage image;
  findrect::imageio::PictureMetadata metadata;
  std::string error;
  const bool ok = findrect::imageio::DecodeTiff(data, size, findrect::fuzz::kDecodeLimit, &image, &metadata, &error);
  findrect::fuzz::CheckDecoded(ok, image, metadata, error, "TIFF: ");
  findrect::imageio::PictureHeader header;
  std::string headerError;
  const bool headerOk =
      findrect::imageio::ReadTiffHeader(data, size, findrect::fuzz::kDecodeLimit, &header, &headerError);
  findrect::fuzz::CheckHeader(headerOk, header, headerError, ok, image, error);
  return 0;
}
