// SPDX-License-Identifier: Apache-2.0
// The entry point of findrect-imageio-tiff.so, TIFF decoding (libtiff).
#include "codec_module.h"

namespace findrect {
namespace imageio {
namespace {

const TiffCalls kCalls{&DecodeTiff, &DecodeSampledTiff, &ReadTiffHeader};
const CodecModuleInfo kInfo = MakeCodecModuleInfo("tiff", &kCalls);

}  // namespace
}  // namespace imageio
}  // namespace findrect

extern "C" const findrect::imageio::CodecModuleInfo* findrect_codec_module() { return &findrect::imageio::kInfo; }
