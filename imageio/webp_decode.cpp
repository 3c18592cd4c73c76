// SPDX-License-Identifier: Apache-2.0
#include "findrect/imageio/webp_decode.h"

#include <memory>
#include <new>

#include <webp/decode.h>
#include <webp/demux.h>

#include "findrect/imageio/pixel_limit.h"
#include "findrect/imageio/exif_orientation.h"

namespace findrect {
namespace imageio {
namespace {

struct DemuxDeleter {
  void operator()(WebPDemuxer* d) const { WebPDemuxDelete(d); }
};

// The ICC and EXIF chunks of an extended (VP8X) file; a plain one has none.
void ReadChunks(const uint8_t* data, size_t size, PictureMetadata* metadata) {
  const WebPData whole{data, size};
  std::unique_ptr<WebPDemuxer, DemuxDeleter> demux(WebPDemux(&whole));
  if (!demux) return;
  WebPChunkIterator chunk;
  if (WebPDemuxGetChunk(demux.get(), "ICCP", 1, &chunk)) {
    metadata->icc.assign(chunk.chunk.bytes, chunk.chunk.bytes + chunk.chunk.size);
    WebPDemuxReleaseChunkIterator(&chunk);
  }
  if (WebPDemuxGetChunk(demux.get(), "EXIF", 1, &chunk)) {
    metadata->exif = NormaliseExif(chunk.chunk.bytes, chunk.chunk.size);
    WebPDemuxReleaseChunkIterator(&chunk);
  }
}

}  // namespace

bool DecodeWebp(const uint8_t* data, size_t size, uint64_t maxPixels, DecodedImage* out,
                PictureMetadata* metadata, std::string* error) {
  *out = DecodedImage{};
  std::string why;
  auto fail = [&](const std::string& reason) {
    *out = DecodedImage{};
    if (error) *error = "WebP: " + reason;
    return false;
  };
  WebPBitstreamFeatures features;
  const VP8StatusCode status = WebPGetFeatures(data, size, &features);
  if (status == VP8_STATUS_NOT_ENOUGH_DATA) return fail("file is truncated");
  if (status != VP8_STATUS_OK) return fail("not a valid WebP file");
  if (features.has_animation) return fail("animated WebP is not supported");
  if (!CheckPixelLimit(static_cast<uint64_t>(features.width), static_cast<uint64_t>(features.height), maxPixels,
                       &why)) {
    return fail(why);
  }
  const int32_t width = features.width, height = features.height;
  try {
    out->argb.resize(static_cast<size_t>(width) * height);
  } catch (const std::bad_alloc&) {
    return fail("not enough memory for the pixels");
  }
  // An ARGB value held in memory on a little-endian machine is the bytes B, G,
  // R, A; on a big-endian one A, R, G, B.
  uint8_t* bytes = reinterpret_cast<uint8_t*>(out->argb.data());
  const size_t byteCount = out->argb.size() * 4;
  const int stride = width * 4;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  const uint8_t* done = WebPDecodeARGBInto(data, size, bytes, byteCount, stride);
#else
  const uint8_t* done = WebPDecodeBGRAInto(data, size, bytes, byteCount, stride);
#endif
  if (done == nullptr) return fail("corrupt or truncated data");
  out->width = width;
  out->height = height;
  for (uint32_t& p : out->argb) p |= 0xFF000000u;
  PictureMetadata found;
  ReadChunks(data, size, &found);
  const int orientation = found.exif.empty() ? 1 : ReadExifOrientation(found.exif.data(), found.exif.size());
  try {
    OrientUpright(orientation, &out->width, &out->height, &out->argb);
    out->orientation = orientation;
  } catch (const std::bad_alloc&) {
    return fail("not enough memory to turn the picture upright");
  }
  if (metadata) *metadata = std::move(found);
  return true;
}

}  // namespace imageio
}  // namespace findrect
