// SPDX-License-Identifier: Apache-2.0
// Fuzzes the TIFF decoder on arbitrary bytes: it must name an error or return
// a whole picture within the pixel limit, never crash, hang or allocate far
// beyond that limit (the runner sets -rss_limit_mb and -malloc_limit_mb).
// Its header probe must agree with it.
#include <cstdint>

#include "fuzz_decoded_picture.h"
#include "findrect/imageio/tiff_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return findrect::fuzz::FuzzDecoder(data, size, findrect::imageio::DecodeTiff, findrect::imageio::ReadTiffHeader,
                                     "TIFF: ", findrect::imageio::PictureFormat::Tiff);
}
