// SPDX-License-Identifier: Apache-2.0
#include "findrect/imageio/webp_encode.h"

#include <memory>
#include <new>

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
bool AddChunks(const uint8_t* bare, size_t size, const PictureMetadata& metadata, std::vector<uint8_t>* bytes) {
  const WebPData image{bare, size};
  // The 0 means the mux refers to the caller's bytes without copying them, so bare must stay alive
  // until the assembly below.
  std::unique_ptr<WebPMux, MuxDeleter> mux(WebPMuxCreate(&image, 0));
  if (!mux) return false;
  if (!metadata.icc.empty()) {
    const WebPData icc{metadata.icc.data(), metadata.icc.size()};
    if (WebPMuxSetChunk(mux.get(), "ICCP", &icc, 0) != WEBP_MUX_OK) return false;
  }
  if (!metadata.exif.empty()) {
    // The chunk holds the TIFF header onwards, without "Exif\0\0".
    const WebPData exif{metadata.exif.data() + 6, metadata.exif.size() - 6};
    if (WebPMuxSetChunk(mux.get(), "EXIF", &exif, 0) != WEBP_MUX_OK) return false;
  }
  WebPData assembled;
  WebPDataInit(&assembled);
  if (WebPMuxAssemble(mux.get(), &assembled) != WEBP_MUX_OK) return false;
  // The assembled bytes belong to libwebp's allocator; this frees them even if the copy below
  // throws.
  std::unique_ptr<WebPData, DataDeleter> owned(&assembled);
  bytes->assign(assembled.bytes, assembled.bytes + assembled.size);
  return true;
}

}  // namespace

bool EncodeWebp(const uint8_t* rgb, int32_t width, int32_t height, int quality, bool lossless,
                const PictureMetadata& metadata, std::vector<uint8_t>* bytes, std::string* error) {
  bytes->clear();
  auto fail = [&](const std::string& why) {
    bytes->clear();
    if (error) *error = "WebP encoder: " + why;
    return false;
  };
  if (rgb == nullptr || width < 1 || height < 1) return fail("cannot encode an empty picture");
  // This also bounds the stride passed below: 16383 * 3 = 49149 fits an int.
  if (width > WEBP_MAX_DIMENSION || height > WEBP_MAX_DIMENSION) {
    return fail("picture too large for WebP (16383 pixels a side at most)");
  }
  WebPConfig config;
  if (!WebPConfigInit(&config)) return fail("libwebp version mismatch");
  config.lossless = lossless ? 1 : 0;
  config.quality = static_cast<float>(quality);
  if (lossless) config.exact = 1;  // keep every pixel as it is
  // A quality outside 0 to 100 is refused here, not clamped.
  if (!WebPValidateConfig(&config)) return fail("invalid settings");

  WebPPicture picture;
  if (!WebPPictureInit(&picture)) return fail("libwebp version mismatch");
  std::unique_ptr<WebPPicture, PictureDeleter> ownedPicture(&picture);
  // Must be set before the import, which fills either ARGB or YUV planes according to it.
  picture.use_argb = lossless ? 1 : 0;
  picture.width = width;
  picture.height = height;
  if (!WebPPictureImportRGB(&picture, rgb, width * 3)) return fail("not enough memory");
  WebPMemoryWriter writer;
  WebPMemoryWriterInit(&writer);
  std::unique_ptr<WebPMemoryWriter, WriterDeleter> ownedWriter(&writer);
  picture.writer = WebPMemoryWrite;
  picture.custom_ptr = &writer;
  if (!WebPEncode(&config, &picture)) return fail("error " + std::to_string(picture.error_code));
  // Growing *bytes can throw, here or inside AddChunks; the caller gets false and a reason
  // instead.
  try {
    if (metadata.icc.empty() && metadata.exif.empty()) {
      bytes->assign(writer.mem, writer.mem + writer.size);
    } else if (!AddChunks(writer.mem, writer.size, metadata, bytes)) {
      return fail("cannot add the colour profile or EXIF");
    }
  } catch (const std::bad_alloc&) {
    return fail("not enough memory for the encoded picture");
  }
  return true;
}

}  // namespace imageio
}  // namespace findrect
