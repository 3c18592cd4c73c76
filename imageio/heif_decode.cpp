// SPDX-License-Identifier: Apache-2.0
#include "findrect/imageio/heif_decode.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include <libheif/heif.h>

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
bool OpenPrimary(const uint8_t* data, size_t size, uint64_t maxPixels, ContextPtr* context, HandlePtr* handle,
                 std::string* why) {
  context->reset(heif_context_alloc());
  if (!*context) {
    *why = "not enough memory for the HEIF decoder";
    return false;
  }
  // libheif's own bound on a side, which also covers the tiles of a grid
  // before anything is decoded.
  const uint64_t side = std::min<uint64_t>(maxPixels, std::numeric_limits<int32_t>::max());
  heif_context_set_maximum_image_size_limit(context->get(), static_cast<int>(side));
  heif_error e = heif_context_read_from_memory_without_copy(context->get(), data, size, nullptr);
  if (e.code != heif_error_Ok) {
    *why = Reason(e);
    return false;
  }
  heif_image_handle* rawHandle = nullptr;
  e = heif_context_get_primary_image_handle(context->get(), &rawHandle);
  handle->reset(rawHandle);
  if (e.code != heif_error_Ok || !*handle) {
    *why = Reason(e);
    return false;
  }
  const int w = heif_image_handle_get_width(handle->get());
  const int h = heif_image_handle_get_height(handle->get());
  return CheckPixelLimit(static_cast<uint64_t>(std::max(w, 0)), static_cast<uint64_t>(std::max(h, 0)), maxPixels,
                         why);
}

bool RunHeifDecode(const uint8_t* data, size_t size, uint64_t maxPixels, DecodedImage* out,
                   PictureMetadata* metadata, std::string* why) {
  ContextPtr context;
  HandlePtr handle;
  if (!OpenPrimary(data, size, maxPixels, &context, &handle, why)) return false;
  heif_image* rawImage = nullptr;
  const heif_error e =
      heif_decode_image(handle.get(), &rawImage, heif_colorspace_RGB, heif_chroma_interleaved_RGB, nullptr);
  std::unique_ptr<heif_image, ImageDeleter> image(rawImage);
  if (e.code != heif_error_Ok || !image) {
    *why = Reason(e);
    return false;
  }
  const int width = heif_image_get_width(image.get(), heif_channel_interleaved);
  const int height = heif_image_get_height(image.get(), heif_channel_interleaved);
  int stride = 0;
  const uint8_t* plane = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
  // The header's size is what callers plan memory by, so a decode that
  // comes out another size is refused rather than trusted.
  if (plane == nullptr || width != heif_image_handle_get_width(handle.get()) ||
      height != heif_image_handle_get_height(handle.get()) || width < 1 || height < 1 ||
      static_cast<uint64_t>(width) * static_cast<uint64_t>(height) > maxPixels || stride < width * 3) {
    *why = "unexpected decoded layout";
    return false;
  }
  try {
    out->argb.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
  } catch (const std::bad_alloc&) {
    *why = "not enough memory for the pixels";
    return false;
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
  return true;
}

}  // namespace

bool ReadHeifHeader(const uint8_t* data, size_t size, uint64_t maxPixels, PictureHeader* out, std::string* error) {
  *out = PictureHeader{};
  std::string why;
  bool ok = false;
  int width = 0, height = 0;
  try {
    ContextPtr context;
    HandlePtr handle;
    ok = OpenPrimary(data, size, maxPixels, &context, &handle, &why);
    if (ok) {
      width = heif_image_handle_get_width(handle.get());
      height = heif_image_handle_get_height(handle.get());
    }
  } catch (const std::exception& e) {  // as in DecodeHeif
    why = e.what();
    ok = false;
  }
  if (!ok) {
    if (error) *error = "HEIF: " + why;
    return false;
  }
  // The transforms are libheif's: the picture as shown is already upright.
  out->width = width;
  out->height = height;
  out->orientation = 1;
  return true;
}

bool DecodeHeif(const uint8_t* data, size_t size, uint64_t maxPixels, DecodedImage* out,
                PictureMetadata* metadata, std::string* error) {
  *out = DecodedImage{};
  PictureMetadata found;
  std::string why;
  bool ok = false;
  try {
    ok = RunHeifDecode(data, size, maxPixels, out, &found, &why);
  } catch (const std::exception& e) {  // libheif is C++ inside; nothing should escape, but be sure
    why = e.what();
    ok = false;
  }
  if (!ok) {
    *out = DecodedImage{};
    if (error) *error = "HEIF: " + why;
    return false;
  }
  if (metadata) *metadata = std::move(found);
  return true;
}

}  // namespace imageio
}  // namespace findrect
