// SPDX-License-Identifier: Apache-2.0
#include "findrect/imageio/webp_decode.h"

#include <cstddef>
#include <memory>
#include <new>
#include <vector>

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
Status CheckWebpHeader(const uint8_t* data, size_t size, uint64_t maxPixels, WebPBitstreamFeatures* features) {
  const VP8StatusCode status = WebPGetFeatures(data, size, features);
  if (status == VP8_STATUS_NOT_ENOUGH_DATA) return Status(StatusCode::kInvalidArgument, "file is truncated");
  if (status == VP8_STATUS_OUT_OF_MEMORY) return Status(StatusCode::kOutOfMemory, "not enough memory");
  if (status != VP8_STATUS_OK) return Status(StatusCode::kInvalidArgument, "not a valid WebP file");
  if (features->has_animation) return Status(StatusCode::kInvalidArgument, "animated WebP is not supported");
  return CheckPixelLimit(static_cast<uint64_t>(features->width), static_cast<uint64_t>(features->height), maxPixels);
}

// The reason with the format's name before it.
Status Named(const Status& status) {
  return status.ok() ? status : Status(status.code(), "WebP: " + status.message());
}

// What a failed decode's status means.
Status DecodeFailure(VP8StatusCode status) {
  switch (status) {
    case VP8_STATUS_OUT_OF_MEMORY:
      return Status(StatusCode::kOutOfMemory, "not enough memory for the decoder");
    case VP8_STATUS_UNSUPPORTED_FEATURE:
      return Status(StatusCode::kInvalidArgument, "unsupported feature");
    default:
      return Status(StatusCode::kInvalidArgument, "corrupt or truncated data");
  }
}

// What libwebp holds beside the output: a lossless picture is decoded whole
// into a picture of its own first (its back-references may reach any earlier
// pixel), a lossy one keeps a few rows of macroblocks and its alpha plane.
uint64_t DecoderBytes(const WebPBitstreamFeatures& features) {
  const uint64_t pixels = static_cast<uint64_t>(features.width) * static_cast<uint64_t>(features.height);
  if (features.format == 2) return pixels * 4;
  return (features.has_alpha ? pixels : 0) + static_cast<uint64_t>(features.width) * 64 * 4;
}

// Decodes the picture into bytes of the given layout, straight into out:
// unlike the one-call decoders, the status says why a decode failed
// (memory, or the data).
Status DecodeInto(const uint8_t* data, size_t size, WEBP_CSP_MODE mode, uint8_t* out, size_t bytes, int stride) {
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) return Status(StatusCode::kInternal, "libwebp version mismatch");
  config.output.colorspace = mode;
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = out;
  config.output.u.RGBA.stride = stride;
  config.output.u.RGBA.size = bytes;
  const VP8StatusCode decoded = WebPDecode(data, size, &config);
  WebPFreeDecBuffer(&config.output);
  return decoded == VP8_STATUS_OK ? Status::Ok() : DecodeFailure(decoded);
}

// The stored pixels, opaque: libwebp writes the whole picture before any of
// its rows can be read, so even sampling holds all of them.
Status DecodeStoredPixels(const uint8_t* data, size_t size, const WebPBitstreamFeatures& features,
                          PixelVector* argb) {
  const int32_t width = features.width, height = features.height;
  try {
    argb->resize(static_cast<size_t>(width) * static_cast<size_t>(height));
  } catch (const std::bad_alloc&) {
    return Status(StatusCode::kOutOfMemory, "not enough memory for the pixels");
  }
  // An ARGB value held in memory on a little-endian machine is the bytes B, G,
  // R, A; on a big-endian one A, R, G, B. Both modes give straight colour.
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  constexpr WEBP_CSP_MODE kMode = MODE_ARGB;
#else
  constexpr WEBP_CSP_MODE kMode = MODE_BGRA;
#endif
  const Status status = DecodeInto(data, size, kMode, reinterpret_cast<uint8_t*>(argb->data()), argb->size() * 4,
                                   width * 4);
  if (!status.ok()) return status;
  for (uint32_t& p : *argb) p |= 0xFF000000u;
  return Status::Ok();
}

}  // namespace

Status ReadWebpHeader(const uint8_t* data, size_t size, uint64_t maxPixels, PictureHeader* out) {
  *out = PictureHeader{};
  WebPBitstreamFeatures features;
  const Status status = CheckWebpHeader(data, size, maxPixels, &features);
  if (!status.ok()) return Named(status);
  // The EXIF chunk comes through the demuxer, as the decoder reads it.
  PictureMetadata found;
  try {
    ReadChunks(data, size, false, &found);
  } catch (const std::bad_alloc&) {
    return Named(Status(StatusCode::kOutOfMemory, "not enough memory for the EXIF chunk"));
  }
  const int orientation = OrientationOf(found);
  const bool turned = TurnsSides(orientation);
  out->width = turned ? features.height : features.width;
  out->height = turned ? features.width : features.height;
  out->orientation = orientation;
  out->decodesWhole = true;
  out->decoderBytes = DecoderBytes(features);
  return Status::Ok();
}

Status DecodeWebp(const uint8_t* data, size_t size, uint64_t maxPixels, DecodedImage* out,
                  PictureMetadata* metadata) {
  *out = DecodedImage{};
  auto fail = [&](const Status& status) {
    *out = DecodedImage{};
    return Named(status);
  };
  WebPBitstreamFeatures features;
  const Status header = CheckWebpHeader(data, size, maxPixels, &features);
  if (!header.ok()) return fail(header);
  const Status decoded = DecodeStoredPixels(data, size, features, &out->argb);
  if (!decoded.ok()) return fail(decoded);
  out->width = features.width;
  out->height = features.height;
  PictureMetadata found;
  try {
    ReadChunks(data, size, true, &found);
    const int orientation = OrientationOf(found);
    OrientUpright(orientation, &out->width, &out->height, &out->argb);
    out->orientation = orientation;
  } catch (const std::bad_alloc&) {
    return fail(Status(StatusCode::kOutOfMemory, "not enough memory to turn the picture upright"));
  }
  if (metadata) *metadata = std::move(found);
  return Status::Ok();
}

Status DecodeSampledWebp(const uint8_t* data, size_t size, uint64_t maxPixels, const StepChooser& chooseStep,
                         UprightSampler* sampler, PictureMetadata* metadata, SampledImage* out) {
  *out = SampledImage{};
  WebPBitstreamFeatures features;
  SampledImage sampled;
  PictureMetadata found;
  Status status = CheckWebpHeader(data, size, maxPixels, &features);
  if (status.ok()) {
    try {
      ReadChunks(data, size, metadata != nullptr, &found);
    } catch (const std::bad_alloc&) {
      return Named(Status(StatusCode::kOutOfMemory, "not enough memory for the EXIF chunk"));
    }
    if (!sampler->Begin(OrientationOf(found), features.width, features.height, chooseStep, &sampled)) {
      status = Status(StatusCode::kOutOfMemory, "not enough memory for the pixels");
    }
  }
  // Three bytes a pixel are all the samples need: libwebp's RGB output is
  // its BGRA output without the alpha byte.
  const size_t width = static_cast<size_t>(features.width);
  internal::DefaultInitVector<uint8_t, PixelBlocks> rgb;  // libwebp writes every byte
  PixelVector row;
  if (status.ok()) {
    try {
      rgb.resize(width * static_cast<size_t>(features.height) * 3);
      row.resize(width);
    } catch (const std::bad_alloc&) {
      status = Status(StatusCode::kOutOfMemory, "not enough memory for the pixels");
    }
  }
  if (status.ok()) status = DecodeInto(data, size, MODE_RGB, rgb.data(), rgb.size(), static_cast<int>(width * 3));
  if (!status.ok()) return Named(status);
  // The stored rows go to the sampler as they are: no upright copy is made.
  for (int32_t r = 0; r < features.height; ++r) {
    const uint8_t* p = rgb.data() + static_cast<size_t>(r) * width * 3;
    for (size_t c = 0; c < width; ++c, p += 3) {
      row[c] = 0xFF000000u | uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
    }
    sampler->TakeRow(r, row.data());
  }
  *out = std::move(sampled);
  if (metadata != nullptr) *metadata = std::move(found);
  return Status::Ok();
}

}  // namespace imageio
}  // namespace findrect
