// SPDX-License-Identifier: Apache-2.0
// The C functions the JavaScript layer calls. Plain exported functions over
// linear memory rather than embind: the layer is written by hand anyway, the
// module stays small, and every buffer's owner is explicit.
#include <emscripten/emscripten.h>

#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "findrect/findrect.h"

namespace {

struct Result {
  std::string message;   // empty when the call succeeded
  findrect::CropAnalysis analysis;
};

}  // namespace

extern "C" {

// Analyses a width x height RGBA picture (4 bytes a pixel, packed).
EMSCRIPTEN_KEEPALIVE Result* fr_analyse(const uint8_t* rgba, int32_t width, int32_t height) {
  Result* r = new (std::nothrow) Result;
  if (r == nullptr) return nullptr;
  std::vector<uint32_t> argb(static_cast<size_t>(width) * static_cast<size_t>(height));
  for (size_t i = 0; i < argb.size(); ++i) {
    const uint8_t* p = rgba + 4 * i;
    argb[i] = 0xFF000000u | uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
  }
  if (!findrect::AnalyseSquareCrop(argb.data(), width, height, {}, &r->analysis)) r->message = "refused";
  return r;
}

EMSCRIPTEN_KEEPALIVE const char* fr_message(const Result* r) { return r->message.c_str(); }
EMSCRIPTEN_KEEPALIVE const int32_t* fr_crop(const Result* r) { return &r->analysis.crop.x; }
EMSCRIPTEN_KEEPALIVE void fr_release(Result* r) { delete r; }

}  // extern "C"
