// SPDX-License-Identifier: Apache-2.0
#include "findrect/imageio/webp_encode.h"

#include <memory>
#include <new>
#include <string>

#include <webp/encode.h>
#include <webp/mux.h>

namespace findrect {
namespace imageio {
namespace {

// Turns packed 8-bit RGB rows into a WebP file in memory, lossy or lossless. EncodeWebp checks the
// size and settings, imports the pixels and lets libwebp write the bitstream into a growing memory
// buffer. That buffer is copied out as it is when there is no metadata; otherwise AddChunks wraps
// it first. The deleters free the libwebp allocations on every return path.
struct PictureDeleter {
  void operator()(WebPPicture* p) const { WebPPictureFree(p); }
};
// Frees only the buffer inside the writer; the writer itself is a local of EncodeWebp.
struct WriterDeleter {
  void operator()(WebPMemoryWriter* w) const { WebPMemoryWriterClear(w); }
};
struct MuxDeleter {
  void operator()(WebPMux* m) const { WebPMuxDelete(m); }
};
struct DataDeleter {
  void operator()(WebPData* d) const { WebPDataClear(d); }
};

// Wraps the bare bitstream in an extended file with ICCP and EXIF chunks.
// The bitstream is the encoder's own, so the muxer fails only for memory
// (or a chunk it cannot take, told apart by its code).
StatusCode AddChunks(const uint8_t* bare, size_t size, const PictureMetadata& metadata, std::vector<uint8_t>* bytes) {
  auto codeOf = [](WebPMuxError e) {
    return e == WEBP_MUX_OK ? StatusCode::kOk
                            : e == WEBP_MUX_MEMORY_ERROR ? StatusCode::kOutOfMemory : StatusCode::kInvalidArgument;
  };
  const WebPData image{bare, size};
  std::unique_ptr<WebPMux, MuxDeleter> mux(WebPMuxCreate(&image, 0));
  if (!mux) return StatusCode::kOutOfMemory;
  if (!metadata.icc.empty()) {
    const WebPData icc{metadata.icc.data(), metadata.icc.size()};
    const StatusCode code = codeOf(WebPMuxSetChunk(mux.get(), "ICCP", &icc, 0));
    if (code != StatusCode::kOk) return code;
  }
  if (!metadata.exif.empty()) {
    // The chunk holds the TIFF header onwards, without "Exif\0\0".
    const WebPData exif{metadata.exif.data() + 6, metadata.exif.size() - 6};
    const StatusCode code = codeOf(WebPMuxSetChunk(mux.get(), "EXIF", &exif, 0));
    if (code != StatusCode::kOk) return code;
  }
  WebPData assembled;
  WebPDataInit(&assembled);
  const StatusCode code = codeOf(WebPMuxAssemble(mux.get(), &assembled));
  if (code != StatusCode::kOk) return code;
  std::unique_ptr<WebPData, DataDeleter> owned(&assembled);
  bytes->assign(assembled.bytes, assembled.bytes + assembled.size);
  return StatusCode::kOk;
}

}  // namespace

Status EncodeWebp(const uint8_t* rgb, int32_t width, int32_t height, int quality, bool lossless,
                  const PictureMetadata& metadata, std::vector<uint8_t>* bytes) {
  bytes->clear();
  auto fail = [&](StatusCode code, const std::string& why) {
    bytes->clear();
    return Status(code, "WebP encoder: " + why);
  };
  if (rgb == nullptr || width < 1 || height < 1) return fail(StatusCode::kInvalidArgument, "cannot encode an empty picture");
  if (width > WEBP_MAX_DIMENSION || height > WEBP_MAX_DIMENSION) {
    return fail(StatusCode::kInvalidArgument, "picture too large for WebP (16383 pixels a side at most)");
  }
  WebPConfig config;
  if (!WebPConfigInit(&config)) return fail(StatusCode::kInternal, "libwebp version mismatch");
  config.lossless = lossless ? 1 : 0;
  config.quality = static_cast<float>(quality);
  if (lossless) config.exact = 1;  // keep every pixel as it is
  if (!WebPValidateConfig(&config)) return fail(StatusCode::kInvalidArgument, "invalid settings");

  WebPPicture picture;
  if (!WebPPictureInit(&picture)) return fail(StatusCode::kInternal, "libwebp version mismatch");
  std::unique_ptr<WebPPicture, PictureDeleter> ownedPicture(&picture);
  picture.use_argb = lossless ? 1 : 0;
  picture.width = width;
  picture.height = height;
  // Importing only allocates the picture's planes.
  if (!WebPPictureImportRGB(&picture, rgb, width * 3)) return fail(StatusCode::kOutOfMemory, "not enough memory");
  WebPMemoryWriter writer;
  WebPMemoryWriterInit(&writer);
  std::unique_ptr<WebPMemoryWriter, WriterDeleter> ownedWriter(&writer);
  picture.writer = WebPMemoryWrite;
  picture.custom_ptr = &writer;
  if (!WebPEncode(&config, &picture)) {
    const StatusCode code =
        picture.error_code == VP8_ENC_ERROR_OUT_OF_MEMORY || picture.error_code == VP8_ENC_ERROR_BITSTREAM_OUT_OF_MEMORY
            ? StatusCode::kOutOfMemory
            : StatusCode::kInvalidArgument;
    return fail(code, "error " + std::to_string(picture.error_code));
  }
  try {
    if (metadata.icc.empty() && metadata.exif.empty()) {
      bytes->assign(writer.mem, writer.mem + writer.size);
    } else {
      const StatusCode code = AddChunks(writer.mem, writer.size, metadata, bytes);
      if (code != StatusCode::kOk) return fail(code, "cannot add the colour profile or EXIF");
    }
  } catch (const std::bad_alloc&) {
    return fail(StatusCode::kOutOfMemory, "not enough memory for the encoded picture");
  }
  return Status::Ok();
}

}  // namespace imageio
}  // namespace findrect
