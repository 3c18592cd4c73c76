// SPDX-License-Identifier: Apache-2.0
// The codecs beyond JPEG and PNG (WebP, HEIF, TIFF) and the colour
// conversion live in
// modules of their own, findrect-imageio-<name>.so, which imageio opens the
// first time a picture needs one: a run that meets only JPEGs never maps
// libheif, libtiff, libwebp or lcms2 (and what they pull in:
// x265, VA, X11, OpenCL), which cost more to load than a small picture costs
// to crop.
//
// A module hands over a table of the functions that the public headers
// declare (heif_decode.h, webp_decode.h, ...), called through imageio's own
// definitions of those names (codec_calls.cpp). C++ objects cross the
// boundary, so a module must come from the same build: it carries the
// project's version and a digest of the crossing types' layout, and one
// from another build is refused rather than trusted.
#ifndef FINDRECT_IMAGEIO_CODEC_MODULE_H
#define FINDRECT_IMAGEIO_CODEC_MODULE_H

#include <cstdint>
#include <string>
#include <vector>

#include "findrect/imageio/colour_convert.h"
#include "findrect/imageio/heif_decode.h"
#include "findrect/imageio/image_decode.h"
#include "findrect/imageio/picture_metadata.h"
#include "findrect/imageio/tiff_decode.h"
#include "findrect/imageio/upright_sampler.h"
#include "findrect/imageio/webp_decode.h"
#include "findrect/imageio/webp_encode.h"
#include "findrect/version.h"

namespace findrect {
namespace imageio {

enum class CodecModule { Heif, Webp, Tiff, Colour };  // Colour last: the loader counts by it

struct HeifCalls {
  decltype(&DecodeHeif) decode;
  decltype(&DecodeSampledHeif) decodeSampled;
  decltype(&ReadHeifHeader) readHeader;
};
struct WebpCalls {
  decltype(&DecodeWebp) decode;
  decltype(&DecodeSampledWebp) decodeSampled;
  decltype(&ReadWebpHeader) readHeader;
  decltype(&EncodeWebp) encode;
};
struct TiffCalls {
  decltype(&DecodeTiff) decode;
  decltype(&DecodeSampledTiff) decodeSampled;
  decltype(&ReadTiffHeader) readHeader;
};
struct ColourCalls {
  decltype(&ConvertRgbToSrgb) convertRgbToSrgb;
};

// Raised whenever a table or the meaning of a call changes.
constexpr uint32_t kCodecInterfaceVersion = 3;

// The sizes of the types that cross, folded together: a module built with
// other headers or another standard library layout gives another value.
constexpr uint64_t CodecLayoutDigest() {
  const uint64_t sizes[] = {sizeof(std::string),    sizeof(std::vector<uint8_t>), sizeof(PixelVector),
                            sizeof(DecodedImage),   sizeof(PictureHeader),        sizeof(PictureMetadata),
                            sizeof(SampledImage),   sizeof(StepChooser),          sizeof(HeifCalls),
                            sizeof(WebpCalls),      sizeof(TiffCalls),            sizeof(UprightSampler),
                            sizeof(ColourCalls),    sizeof(void*)};
  uint64_t digest = 1469598103934665603u;  // FNV-1a over the sizes
  for (uint64_t size : sizes) digest = (digest ^ size) * 1099511628211u;
  return digest;
}

// What a module's entry point, findrect_codec_module(), returns.
struct CodecModuleInfo {
  uint32_t interfaceVersion;  // kCodecInterfaceVersion
  uint64_t layoutDigest;      // CodecLayoutDigest()
  const char* version;        // FINDRECT_VERSION_STRING
  const char* name;           // "heif", "webp", "tiff", "colour"
  const void* calls;          // the module's HeifCalls, WebpCalls, ...
};

constexpr CodecModuleInfo MakeCodecModuleInfo(const char* name, const void* calls) {
  return CodecModuleInfo{kCodecInterfaceVersion, CodecLayoutDigest(), FINDRECT_VERSION_STRING, name, calls};
}

// Each module defines extern "C" const CodecModuleInfo* findrect_codec_module().
constexpr const char* kCodecModuleEntry = "findrect_codec_module";
using CodecModuleEntry = const CodecModuleInfo* (*)();

// The module's calls, opened on first use and kept for the life of the
// process; null, with the reason (which names the module's file), when the
// module is missing, cannot be loaded or is from another build. Thread-safe.
const void* LoadCodecModule(CodecModule which, std::string* error);

// The same for a module file at a given path, checked as being the named
// module; not kept. For tests.
const void* OpenCodecModuleFile(const std::string& path, const char* name, std::string* error);

// Where this process looks for its modules: the folder that the program or
// library holding imageio sits in, joined with kCodecModuleDirectory (an
// absolute folder as it is), its links resolved. Never the current folder
// or anything the environment says.
bool CodecModuleDirectory(std::string* directory, std::string* error);

// Set per program by the build (codec_directory.cpp): relative to the
// folder of the file holding imageio, or absolute for programs that are
// never installed (the tests).
extern const char* const kCodecModuleDirectory;

}  // namespace imageio
}  // namespace findrect

#endif  // FINDRECT_IMAGEIO_CODEC_MODULE_H
