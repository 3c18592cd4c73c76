// SPDX-License-Identifier: Apache-2.0
#include "findrect/imageio/heif_decode.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>

#include <libheif/heif.h>

#include "findrect/imageio/memory_probe.h"
#include "findrect/imageio/pixel_limit.h"

namespace findrect {
namespace imageio {
namespace {

struct ContextDeleter {
  void operator()(heif_context* c) const { heif_context_free(c); }
};
struct HandleDeleter {
  void operator()(heif_image_handle* h) const { heif_image_handle_release(h); }
};
struct ImageDeleter {
  void operator()(heif_image* i) const { heif_image_release(i); }
};

// libheif's messages may end in a newline or span lines; ours are one line.
std::string Reason(const heif_error& e) {
  std::string text = e.message != nullptr ? e.message : "";
  for (char& c : text) {
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text.empty() ? "corrupt data" : text;
}

// The most address space decoding a width x height picture may take at
// once: the coded planes at up to 16 bits a sample, libheif's interleaved
// RGB and the ARGB pixels.
uint64_t DecodeBytes(uint64_t width, uint64_t height) { return width * height * (6 + 3 + 4) + (16u << 20); }

// libheif's error as a status. A decoder plugin's error and a colour
// conversion that "is not supported" are also what libheif says when an
// allocation inside them failed; they count as memory when the memory that
// decode needs cannot be had right after (see memory_probe.h).
Status StatusOf(const heif_error& e, uint64_t decodeBytes) {
  const bool memory =
      e.code == heif_error_Memory_allocation_error ||
      ((e.code == heif_error_Decoder_plugin_error || e.subcode == heif_suberror_Unsupported_color_conversion) &&
       MemoryIsShort(decodeBytes));
  return Status(memory ? StatusCode::kOutOfMemory : StatusCode::kInvalidArgument, Reason(e));
}

void ReadMetadata(heif_image_handle* handle, PictureMetadata* metadata) {
  const heif_color_profile_type type = heif_image_handle_get_color_profile_type(handle);
  if (type == heif_color_profile_type_prof || type == heif_color_profile_type_rICC) {
    const size_t n = heif_image_handle_get_raw_color_profile_size(handle);
    std::vector<uint8_t> icc(n);
    if (n > 0 && heif_image_handle_get_raw_color_profile(handle, icc.data()).code == heif_error_Ok) {
      metadata->icc = std::move(icc);
    }
  }
  heif_item_id id = 0;
  if (heif_image_handle_get_list_of_metadata_block_IDs(handle, "Exif", &id, 1) != 1) return;
  const size_t n = heif_image_handle_get_metadata_size(handle, id);
  std::vector<uint8_t> block(n);
  if (n < 4 || heif_image_handle_get_metadata(handle, id, block.data()).code != heif_error_Ok) return;
  // The block starts with the big-endian offset of the TIFF header from the
  // end of that field.
  const uint32_t skip = uint32_t{block[0]} << 24 | uint32_t{block[1]} << 16 | uint32_t{block[2]} << 8 | block[3];
  if (skip > n - 4) return;
  metadata->exif = NormaliseExif(block.data() + 4 + skip, n - 4 - skip);
}

using ContextPtr = std::unique_ptr<heif_context, ContextDeleter>;
using HandlePtr = std::unique_ptr<heif_image_handle, HandleDeleter>;

// Reads the file's boxes (no picture data is decoded) and checks the
// primary picture's size, as shown after its transforms, against the limit.
Status OpenPrimary(const uint8_t* data, size_t size, uint64_t maxPixels, ContextPtr* context, HandlePtr* handle) {
  context->reset(heif_context_alloc());
  if (!*context) return Status(StatusCode::kOutOfMemory, "not enough memory for the HEIF decoder");
  // libheif's own bound on a side, which also covers the tiles of a grid
  // before anything is decoded.
  const uint64_t side = std::min<uint64_t>(maxPixels, std::numeric_limits<int32_t>::max());
  heif_context_set_maximum_image_size_limit(context->get(), static_cast<int>(side));
  // The boxes take about what the file does.
  const uint64_t readBytes = uint64_t{size} * 2 + (1u << 20);
  heif_error e = heif_context_read_from_memory_without_copy(context->get(), data, size, nullptr);
  if (e.code != heif_error_Ok) return StatusOf(e, readBytes);
  heif_image_handle* rawHandle = nullptr;
  e = heif_context_get_primary_image_handle(context->get(), &rawHandle);
  handle->reset(rawHandle);
  if (e.code != heif_error_Ok || !*handle) return StatusOf(e, readBytes);
  const int w = heif_image_handle_get_width(handle->get());
  const int h = heif_image_handle_get_height(handle->get());
  return CheckPixelLimit(static_cast<uint64_t>(std::max(w, 0)), static_cast<uint64_t>(std::max(h, 0)), maxPixels);
}

Status RunHeifDecode(const uint8_t* data, size_t size, uint64_t maxPixels, DecodedImage* out,
                     PictureMetadata* metadata) {
  ContextPtr context;
  HandlePtr handle;
  const Status opened = OpenPrimary(data, size, maxPixels, &context, &handle);
  if (!opened.ok()) return opened;
  const uint64_t decodeBytes = DecodeBytes(static_cast<uint64_t>(heif_image_handle_get_width(handle.get())),
                                           static_cast<uint64_t>(heif_image_handle_get_height(handle.get())));
  heif_image* rawImage = nullptr;
  const heif_error e =
      heif_decode_image(handle.get(), &rawImage, heif_colorspace_RGB, heif_chroma_interleaved_RGB, nullptr);
  std::unique_ptr<heif_image, ImageDeleter> image(rawImage);
  if (e.code != heif_error_Ok || !image) return StatusOf(e, decodeBytes);
  const int width = heif_image_get_width(image.get(), heif_channel_interleaved);
  const int height = heif_image_get_height(image.get(), heif_channel_interleaved);
  int stride = 0;
  const uint8_t* plane = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
  // The header's size is what callers plan memory by, so a decode that
  // comes out another size is refused rather than trusted.
  if (plane == nullptr || width != heif_image_handle_get_width(handle.get()) ||
      height != heif_image_handle_get_height(handle.get()) || width < 1 || height < 1 ||
      static_cast<uint64_t>(width) * static_cast<uint64_t>(height) > maxPixels || stride < width * 3) {
    return Status(StatusCode::kInvalidArgument, "unexpected decoded layout");
  }
  try {
    out->argb.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
  } catch (const std::bad_alloc&) {
    return Status(StatusCode::kOutOfMemory, "not enough memory for the pixels");
  }
  for (int y = 0; y < height; ++y) {
    const uint8_t* p = plane + static_cast<size_t>(y) * static_cast<size_t>(stride);
    uint32_t* dest = out->argb.data() + static_cast<size_t>(y) * static_cast<size_t>(width);
    for (int x = 0; x < width; ++x, p += 3) {
      dest[x] = 0xFF000000u | uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
    }
  }
  out->width = width;
  out->height = height;
  ReadMetadata(handle.get(), metadata);
  return Status::Ok();
}

// The reason with the format's name before it.
Status Named(const Status& status) {
  return status.ok() ? status : Status(status.code(), "HEIF: " + status.message());
}

}  // namespace

// libheif is C++ inside: nothing should escape it, but a failed allocation
// in its C++ or in ours is caught here and said as such.

Status ReadHeifHeader(const uint8_t* data, size_t size, uint64_t maxPixels, PictureHeader* out) {
  *out = PictureHeader{};
  Status status;
  int width = 0, height = 0;
  try {
    ContextPtr context;
    HandlePtr handle;
    status = OpenPrimary(data, size, maxPixels, &context, &handle);
    if (status.ok()) {
      width = heif_image_handle_get_width(handle.get());
      height = heif_image_handle_get_height(handle.get());
    }
  } catch (const std::bad_alloc& e) {
    status = Status(StatusCode::kOutOfMemory, e.what());
  } catch (const std::exception& e) {
    status = Status(StatusCode::kInvalidArgument, e.what());
  }
  if (!status.ok()) return Named(status);
  // The transforms are libheif's: the picture as shown is already upright.
  out->width = width;
  out->height = height;
  out->orientation = 1;
  return Status::Ok();
}

Status DecodeHeif(const uint8_t* data, size_t size, uint64_t maxPixels, DecodedImage* out,
                  PictureMetadata* metadata) {
  *out = DecodedImage{};
  PictureMetadata found;
  Status status;
  try {
    status = RunHeifDecode(data, size, maxPixels, out, &found);
  } catch (const std::bad_alloc& e) {
    status = Status(StatusCode::kOutOfMemory, e.what());
  } catch (const std::exception& e) {
    status = Status(StatusCode::kInvalidArgument, e.what());
  }
  if (!status.ok()) {
    *out = DecodedImage{};
    return Named(status);
  }
  if (metadata) *metadata = std::move(found);
  return Status::Ok();
}

}  // namespace imageio
}  // namespace findrect
