// SPDX-License-Identifier: Apache-2.0
// The entry point of findrect-imageio-resize.so, resizing (libswscale).
#include "codec_module.h"

namespace findrect {
namespace imageio {
namespace {

const ResizeCalls kCalls{&ResizeRgb, &ResizeArgbToRgb};
const CodecModuleInfo kInfo = MakeCodecModuleInfo("resize", &kCalls);

}  // namespace
}  // namespace imageio
}  // namespace findrect

extern "C" const findrect::imageio::CodecModuleInfo* findrect_codec_module() { return &findrect::imageio::kInfo; }
