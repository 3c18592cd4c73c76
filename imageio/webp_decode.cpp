// SPDX-License-Identifier: Apache-2.0
#include "findrect/imageio/webp_decode.h"

#include <cstddef>
#include <memory>
#include <new>

#include <webp/decode.h>
#include <webp/demux.h>

#include "findrect/imageio/pixel_limit.h"
#include "findrect/imageio/exif_orientation.h"
#include "findrect/imageio/upright_sampler.h"

namespace findrect {
namespace imageio {
namespace {

struct DemuxDeleter {
  void operator()(WebPDemuxer* d) const { WebPDemuxDelete(d); }
};

// The ICC (unless only the EXIF is wanted) and EXIF chunks of an extended
// (VP8X) file; a plain one has none.
void ReadChunks(const uint8_t* data, size_t size, bool withIcc, PictureMetadata* metadata) {
  const WebPData whole{data, size};
  std::unique_ptr<WebPDemuxer, DemuxDeleter> demux(WebPDemux(&whole));
  if (!demux) return;
  WebPChunkIterator chunk;
  if (withIcc && WebPDemuxGetChunk(demux.get(), "ICCP", 1, &chunk)) {
    metadata->icc.assign(chunk.chunk.bytes, chunk.chunk.bytes + chunk.chunk.size);
    WebPDemuxReleaseChunkIterator(&chunk);
  }
  if (WebPDemuxGetChunk(demux.get(), "EXIF", 1, &chunk)) {
    metadata->exif = NormaliseExif(chunk.chunk.bytes, chunk.chunk.size);
    WebPDemuxReleaseChunkIterator(&chunk);
  }
}

// The orientation the decoder turns by: the EXIF block's, upright without one.
int OrientationOf(const PictureMetadata& found) {
  return found.exif.empty() ? 1 : ReadExifOrientation(found.exif.data(), found.exif.size());
}

// The header's checks, before any pixel memory: a still picture within the
// limit. Its stored size goes to *features.
bool CheckWebpHeader(const uint8_t* data, size_t size, uint64_t maxPixels, WebPBitstreamFeatures* features,
                     std::string* why) {
  const VP8StatusCode status = WebPGetFeatures(data, size, features);
  if (status == VP8_STATUS_NOT_ENOUGH_DATA) {
    *why = "file is truncated";
    return false;
  }
  if (status != VP8_STATUS_OK) {
    *why = "not a valid WebP file";
    return false;
  }
  if (features->has_animation) {
    *why = "animated WebP is not supported";
    return false;
  }
  return CheckPixelLimit(static_cast<uint64_t>(features->width), static_cast<uint64_t>(features->height), maxPixels,
                         why);
}

// What libwebp holds beside the output: a lossless picture is decoded whole
// into a picture of its own first (its back-references may reach any earlier
// pixel), a lossy one keeps a few rows of macroblocks and its alpha plane.
uint64_t DecoderBytes(const WebPBitstreamFeatures& features) {
  const uint64_t pixels = static_cast<uint64_t>(features.width) * static_cast<uint64_t>(features.height);
  if (features.format == 2) return pixels * 4;
  return (features.has_alpha ? pixels : 0) + static_cast<uint64_t>(features.width) * 64 * 4;
}

// The stored pixels, opaque: libwebp writes the whole picture before any of
// its rows can be read, so even sampling holds all of them.
bool DecodeStoredPixels(const uint8_t* data, size_t size, const WebPBitstreamFeatures& features, PixelVector* argb,
                        std::string* why) {
  const int32_t width = features.width, height = features.height;
  try {
    argb->resize(static_cast<size_t>(width) * static_cast<size_t>(height));
  } catch (const std::bad_alloc&) {
    *why = "not enough memory for the pixels";
    return false;
  }
  // An ARGB value held in memory on a little-endian machine is the bytes B, G,
  // R, A; on a big-endian one A, R, G, B. Both modes give straight colour.
  uint8_t* bytes = reinterpret_cast<uint8_t*>(argb->data());
  const size_t byteCount = argb->size() * 4;
  const int stride = width * 4;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  const uint8_t* done = WebPDecodeARGBInto(data, size, bytes, byteCount, stride);
#else
  const uint8_t* done = WebPDecodeBGRAInto(data, size, bytes, byteCount, stride);
#endif
  if (done == nullptr) {
    *why = "corrupt or truncated data";
    return false;
  }
  for (uint32_t& p : *argb) p |= 0xFF000000u;
  return true;
}

}  // namespace

bool ReadWebpHeader(const uint8_t* data, size_t size, uint64_t maxPixels, PictureHeader* out, std::string* error) {
  *out = PictureHeader{};
  WebPBitstreamFeatures features;
  std::string why;
  if (!CheckWebpHeader(data, size, maxPixels, &features, &why)) {
    if (error) *error = "WebP: " + why;
    return false;
  }
  // The EXIF chunk comes through the demuxer, as the decoder reads it.
  PictureMetadata found;
  ReadChunks(data, size, false, &found);
  const int orientation = OrientationOf(found);
  const bool turned = TurnsSides(orientation);
  out->width = turned ? features.height : features.width;
  out->height = turned ? features.width : features.height;
  out->orientation = orientation;
  out->decodesWhole = true;
  out->decoderBytes = DecoderBytes(features);
  return true;
}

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
  if (!CheckWebpHeader(data, size, maxPixels, &features, &why)) return fail(why);
  if (!DecodeStoredPixels(data, size, features, &out->argb, &why)) return fail(why);
  out->width = features.width;
  out->height = features.height;
  PictureMetadata found;
  ReadChunks(data, size, true, &found);
  const int orientation = OrientationOf(found);
  try {
    OrientUpright(orientation, &out->width, &out->height, &out->argb);
    out->orientation = orientation;
  } catch (const std::bad_alloc&) {
    return fail("not enough memory to turn the picture upright");
  }
  if (metadata) *metadata = std::move(found);
  return true;
}

bool DecodeSampledWebp(const uint8_t* data, size_t size, uint64_t maxPixels, const StepChooser& chooseStep,
                       SampledImage* out, std::string* error) {
  *out = SampledImage{};
  std::string why;
  WebPBitstreamFeatures features;
  PixelVector argb;
  SampledImage sampled;
  UprightSampler sampler;
  bool ok = CheckWebpHeader(data, size, maxPixels, &features, &why);
  if (ok) {
    PictureMetadata found;
    ReadChunks(data, size, false, &found);
    ok = sampler.Begin(OrientationOf(found), features.width, features.height, chooseStep, &sampled);
    if (!ok) why = "not enough memory for the pixels";
  }
  ok = ok && DecodeStoredPixels(data, size, features, &argb, &why);
  if (!ok) {
    if (error) *error = "WebP: " + why;
    return false;
  }
  // The stored rows go to the sampler as they are: no upright copy is made.
  for (int32_t r = 0; r < features.height; ++r) {
    sampler.TakeRow(r, argb.data() + static_cast<size_t>(r) * static_cast<size_t>(features.width));
  }
  *out = std::move(sampled);
  return true;
}

}  // namespace imageio
}  // namespace findrect
