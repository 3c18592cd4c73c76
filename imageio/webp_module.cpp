// SPDX-License-Identifier: Apache-2.0
// The entry point of findrect-imageio-webp.so, WebP decoding and encoding (libwebp).
#include "codec_module.h"

namespace findrect {
namespace imageio {
namespace {

const WebpCalls kCalls{&DecodeWebp, &DecodeSampledWebp, &ReadWebpHeader, &EncodeWebp};
const CodecModuleInfo kInfo = MakeCodecModuleInfo("webp", &kCalls);

}  // namespace
}  // namespace imageio
}  // namespace findrect

extern "C" const findrect::imageio::CodecModuleInfo* findrect_codec_module() { return &findrect::imageio::kInfo; }
