// SPDX-License-Identifier: Apache-2.0
// The entry point of findrect-imageio-colour.so, colour conversion to sRGB (lcms2).
#include "codec_module.h"

namespace findrect {
namespace imageio {
namespace {

const ColourCalls kCalls{&ConvertRgbToSrgb};
const CodecModuleInfo kInfo = MakeCodecModuleInfo("colour", &kCalls);

}  // namespace
}  // namespace imageio
}  // namespace findrect

extern "C" const findrect::imageio::CodecModuleInfo* findrect_codec_module() { return &findrect::imageio::kInfo; }
