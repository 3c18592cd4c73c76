// SPDX-License-Identifier: Apache-2.0
// The entry point of findrect-imageio-heif.so, HEIF and AVIF decoding (libheif).
#include "codec_module.h"

namespace findrect {
namespace imageio {
namespace {

const HeifCalls kCalls{&DecodeHeif, &DecodeSampledHeif, &ReadHeifHeader};
const CodecModuleInfo kInfo = MakeCodecModuleInfo("heif", &kCalls);

}  // namespace
}  // namespace imageio
}  // namespace findrect

extern "C" const findrect::imageio::CodecModuleInfo* findrect_codec_module() { return &findrect::imageio::kInfo; }
