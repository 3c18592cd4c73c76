// SPDX-License-Identifier: Apache-2.0
// A stand-in codec module for the loader's tests, built once as it should be
// and once as each kind of module the loader must refuse.
#include "codec_module.h"

#ifndef FIXTURE_NO_ENTRY
namespace {

const int kCalls = 42;
const findrect::imageio::CodecModuleInfo kInfo{findrect::imageio::kCodecInterfaceVersion,
                                               findrect::imageio::CodecLayoutDigest(), FIXTURE_VERSION,
                                               "fixture", &kCalls};

}  // namespace

extern "C" const findrect::imageio::CodecModuleInfo* findrect_codec_module() { return &kInfo; }
#else
extern "C" int findrect_fixture_without_entry() { return 0; }
#endif
