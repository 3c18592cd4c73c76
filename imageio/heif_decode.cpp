// SPDX-License-Identifier: Apache-2.0
#include "findrect/imageio/heif_decode.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <libheif/heif.h>

#include "findrect/imageio/memory_probe.h"
#include "heif_coded_size.h"
#include "findrect/imageio/pixel_limit.h"
#include "findrect/imageio/straight_alpha.h"
#include "findrect/imageio/upright_sampler.h"

namespace findrect {
namespace imageio {
namespace {

constexpr const char* kAomDecoder = "aom";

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
  // libheif files a size over its limit under memory errors: it is the file's.
  if (e.subcode == heif_suberror_Security_limit_exceeded) {
    return Status(StatusCode::kInvalidArgument, "larger than its header declares (" + Reason(e) + ")");
  }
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

std::string SizeText(const CodedSize& s) { return std::to_string(s.width) + "x" + std::to_string(s.height); }

// How far a coded picture may pass the size its header declares: an
// encoder may code whole blocks (HEVC a multiple of 8 luma samples) and
// leave the rest to be cropped; real files stay well within this.
constexpr uint32_t kCodingSlack = 64;

bool Exceeds(const CodedSize& coded, const CodedSize& declared) {
  return coded.width > uint64_t{declared.width} + kCodingSlack ||
         coded.height > uint64_t{declared.height} + kCodingSlack;
}

// What the boxes say against what the header declares, before anything is
// decoded: a decoder allocates what the coded stream asks for, and a file
// of a few kilobytes that declares 160 x 107 may carry a stream of
// 8192 x 8192, or a grid of 65151 x 65109.
Status CheckCodedSizes(const HeifCodedSizes& s, uint64_t maxPixels) {
  auto refuse = [](const std::string& why) { return Status(StatusCode::kInvalidArgument, why); };
  if (!s.grid) {
    if (s.declared.known() && s.coded.known() && Exceeds(s.coded, s.declared)) {
      return refuse("its coded picture is " + SizeText(s.coded) + ", larger than the " + SizeText(s.declared) +
                    " its header declares");
    }
    return Status::Ok();
  }
  if (!s.canvas.known()) return Status::Ok();
  // libheif itself writes a turned grid's ispe turned, so either way round.
  const bool asDeclared = (s.canvas.width == s.declared.width && s.canvas.height == s.declared.height) ||
                          (s.canvas.width == s.declared.height && s.canvas.height == s.declared.width);
  if (s.declared.known() && !asDeclared) {
    return refuse("its grid is " + SizeText(s.canvas) + ", not the " + SizeText(s.declared) +
                  " its header declares");
  }
  const Status limit = CheckPixelLimit(s.canvas.width, s.canvas.height, maxPixels);
  if (!limit.ok()) return limit;
  if (s.tiles != uint64_t{s.rows} * s.columns) {
    return refuse("its grid of " + std::to_string(s.rows) + " x " + std::to_string(s.columns) + " tiles names " +
                  std::to_string(s.tiles));
  }
  if (!s.coded.known()) return Status::Ok();
  // The tiles cover the grid, and overhang it by less than a tile.
  const uint64_t across = uint64_t{s.columns} * s.coded.width, down = uint64_t{s.rows} * s.coded.height;
  if (across < s.canvas.width || down < s.canvas.height || across - s.coded.width >= s.canvas.width ||
      down - s.coded.height >= s.canvas.height) {
    return refuse("its " + std::to_string(s.rows) + " x " + std::to_string(s.columns) + " tiles of " +
                  SizeText(s.coded) + " do not fit its " + SizeText(s.canvas) + " grid");
  }
  return Status::Ok();
}

// Reads the file's boxes (no picture data is decoded) and checks the
// primary picture's size, as shown after its transforms, against the limit,
// and its coded sizes against what it declares.
Status OpenPrimary(const uint8_t* data, size_t size, uint64_t maxPixels, ContextPtr* context, HandlePtr* handle,
                   bool* av1) {
  *av1 = false;
  context->reset(heif_context_alloc());
  if (!*context) return Status(StatusCode::kOutOfMemory, "not enough memory for the HEIF decoder");
  // libheif's own bound on a side while the boxes are read; once the size
  // is known it is narrowed to it, below.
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
  // libheif has read the boxes and found them sound; they are read again
  // here for what libheif does not check before it decodes. A file that
  // libheif reads and this reader cannot, or an HEVC or AV1 stream whose
  // size it cannot find, is refused rather than decoded on trust.
  HeifCodedSizes sizes;
  if (!ReadHeifCodedSizes(data, size, &sizes)) {
    return Status(StatusCode::kInvalidArgument, "its item boxes cannot be read");
  }
  if (sizes.codec && !sizes.coded.known()) {
    return Status(StatusCode::kInvalidArgument, "the size of its coded stream cannot be read");
  }
  *av1 = sizes.av1;
  const Status coded = CheckCodedSizes(sizes, maxPixels);
  if (!coded.ok()) return coded;
  const int w = heif_image_handle_get_width(handle->get());
  const int h = heif_image_handle_get_height(handle->get());
  const Status limit =
      CheckPixelLimit(static_cast<uint64_t>(std::max(w, 0)), static_cast<uint64_t>(std::max(h, 0)), maxPixels);
  if (!limit.ok()) return limit;
  // Whatever the boxes above did not tell (another codec, a stream without
  // its sizes in front): libheif checks each coded picture and grid against
  // its limit before decoding it, which is now the declared long side, so
  // nothing far larger than declared is decoded. Its bound is on each side,
  // not the area, hence the checks above.
  const int ispeWidth = heif_image_handle_get_ispe_width(handle->get());
  const int ispeHeight = heif_image_handle_get_ispe_height(handle->get());
  const int64_t longSide = std::max({int64_t{w}, int64_t{h}, int64_t{ispeWidth}, int64_t{ispeHeight}});
  heif_context_set_maximum_image_size_limit(
      context->get(), static_cast<int>(std::min<int64_t>(longSide + kCodingSlack, std::numeric_limits<int>::max())));
  return Status::Ok();
}

struct OptionsDeleter {
  void operator()(heif_decoding_options* o) const { heif_decoding_options_free(o); }
};

// True when libheif has libaom's AV1 decoder.
bool HaveAomDecoder() {
  const heif_decoder_descriptor* decoders[8];
  const int n = heif_get_decoder_descriptors(heif_compression_AV1, decoders, 8);
  for (int i = 0; i < n; ++i) {
    if (std::strcmp(heif_decoder_descriptor_get_id_name(decoders[i]), kAomDecoder) == 0) return true;
  }
  return false;
}

// AV1 goes to libaom's decoder where libheif has it: libheif's first choice,
// libdav1d, prints its complaints about a damaged stream to the process's
// stderr ("Unknown OBU type 0 of size 3010"), which no caller can catch and
// which breaks the tool's one line per failure. Both decoders give the same
// pixels (AV1 decoding is exact); libaom takes more memory, which
// HeifDecoderBytes counts. Null (libheif's defaults) for anything else.
heif_decoding_options* DecodingOptions(bool av1) {
  if (!av1 || !HaveAomDecoder()) return nullptr;
  heif_decoding_options* options = heif_decoding_options_alloc();
  if (options == nullptr) throw std::bad_alloc();
  options->decoder_id = kAomDecoder;
  return options;
}

// Makes room for a width x height picture, or says why not.
using RowTaker = std::function<Status(int32_t width, int32_t height)>;

// Decodes the primary picture: begin(width, height) makes room once the size
// is known, then each row goes to take(y, samples) as 3 bytes a pixel.
Status RunHeifDecode(const uint8_t* data, size_t size, uint64_t maxPixels, PictureMetadata* metadata,
                     const RowTaker& begin, const std::function<void(int32_t, const uint8_t*)>& take) {
  ContextPtr context;
  HandlePtr handle;
  bool av1 = false;
  const Status opened = OpenPrimary(data, size, maxPixels, &context, &handle, &av1);
  if (!opened.ok()) return opened;
  const uint64_t decodeBytes = DecodeBytes(static_cast<uint64_t>(heif_image_handle_get_width(handle.get())),
                                           static_cast<uint64_t>(heif_image_handle_get_height(handle.get())));
  // Alpha is dropped (straight_alpha.h); premultiplied colour is first
  // divided by it, which needs the alpha plane.
  const bool premultiplied = heif_image_handle_has_alpha_channel(handle.get()) != 0 &&
                             heif_image_handle_is_premultiplied_alpha(handle.get()) != 0;
  const int bytesPerPixel = premultiplied ? 4 : 3;
  const std::unique_ptr<heif_decoding_options, OptionsDeleter> options(DecodingOptions(av1));
  heif_image* rawImage = nullptr;
  const heif_error e = heif_decode_image(handle.get(), &rawImage, heif_colorspace_RGB,
                                         premultiplied ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB,
                                         options.get());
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
      static_cast<uint64_t>(width) * static_cast<uint64_t>(height) > maxPixels || stride < width * bytesPerPixel) {
    return Status(StatusCode::kInvalidArgument, "unexpected decoded layout");
  }
  const Status room = begin(width, height);
  if (!room.ok()) return room;
  if (!premultiplied) {
    for (int y = 0; y < height; ++y) take(y, plane + static_cast<size_t>(y) * static_cast<size_t>(stride));
  } else {
    std::vector<uint8_t> straight(static_cast<size_t>(width) * 3);
    for (int y = 0; y < height; ++y) {
      const uint8_t* p = plane + static_cast<size_t>(y) * static_cast<size_t>(stride);
      for (size_t i = 0; i < straight.size(); i += 3, p += 4) {
        for (size_t c = 0; c < 3; ++c) straight[i + c] = StraightColour(p[c], p[3]);
      }
      take(y, straight.data());
    }
  }
  if (metadata != nullptr) ReadMetadata(handle.get(), metadata);
  return Status::Ok();
}

void RgbRowToArgb(const uint8_t* p, int32_t width, uint32_t* dest) {
  for (int32_t x = 0; x < width; ++x, p += 3) dest[x] = 0xFF000000u | uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
}

// What libheif holds beside the picture it hands over as interleaved RGB:
// the decoder's frames and libheif's copy of their planes (4:4:4 at most,
// two bytes a sample above 8 bits), and the RGB picture itself. Measured
// peaks beside the 3 bytes a pixel of that RGB picture: libde265 6 bytes a
// pixel, libaom 12 (its frame pool), for 8-bit 4:2:0 pictures of 12 and 67
// megapixels.
uint64_t HeifDecoderBytes(uint64_t width, uint64_t height, int lumaBits, bool av1) {
  const uint64_t sampleBytes = lumaBits > 8 ? 2 : 1;
  return width * height * ((av1 ? 15 : 9) * sampleBytes);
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
  uint64_t decoderBytes = 0;
  try {
    ContextPtr context;
    HandlePtr handle;
    bool av1 = false;
    status = OpenPrimary(data, size, maxPixels, &context, &handle, &av1);
    if (status.ok()) {
      width = heif_image_handle_get_width(handle.get());
      height = heif_image_handle_get_height(handle.get());
      // The coded picture, before any crop of its clean aperture.
      const int codedWidth = std::max(width, heif_image_handle_get_ispe_width(handle.get()));
      const int codedHeight = std::max(height, heif_image_handle_get_ispe_height(handle.get()));
      decoderBytes = HeifDecoderBytes(static_cast<uint64_t>(std::max(codedWidth, codedHeight)),
                                      static_cast<uint64_t>(std::min(codedWidth, codedHeight)),
                                      heif_image_handle_get_luma_bits_per_pixel(handle.get()), av1);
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
  // libheif decodes the whole picture, even to sample it.
  out->decodesWhole = true;
  out->decoderBytes = decoderBytes;
  return Status::Ok();
}

Status DecodeHeif(const uint8_t* data, size_t size, uint64_t maxPixels, DecodedImage* out,
                  PictureMetadata* metadata) {
  *out = DecodedImage{};
  PictureMetadata found;
  DecodedImage image;
  const RowTaker begin = [&image](int32_t width, int32_t height) {
    try {
      image.argb.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    } catch (const std::bad_alloc&) {
      return Status(StatusCode::kOutOfMemory, "not enough memory for the pixels");
    }
    image.width = width;
    image.height = height;
    return Status::Ok();
  };
  const auto take = [&image](int32_t y, const uint8_t* rgb) {
    RgbRowToArgb(rgb, image.width, image.argb.data() + static_cast<size_t>(y) * static_cast<size_t>(image.width));
  };
  Status status;
  try {
    status = RunHeifDecode(data, size, maxPixels, &found, begin, take);
  } catch (const std::bad_alloc& e) {
    status = Status(StatusCode::kOutOfMemory, e.what());
  } catch (const std::exception& e) {
    status = Status(StatusCode::kInvalidArgument, e.what());
  }
  if (!status.ok()) return Named(status);
  *out = std::move(image);
  if (metadata) *metadata = std::move(found);
  return Status::Ok();
}

Status DecodeSampledHeif(const uint8_t* data, size_t size, uint64_t maxPixels, const StepChooser& chooseStep,
                         UprightSampler* sampler, PictureMetadata* metadata, SampledImage* out) {
  *out = SampledImage{};
  SampledImage sampled;
  PictureMetadata found;
  PixelVector row;
  const RowTaker begin = [&](int32_t width, int32_t height) {
    bool room = sampler->Begin(1, width, height, chooseStep, &sampled);
    try {
      if (room) row.resize(static_cast<size_t>(width));
    } catch (const std::bad_alloc&) {
      room = false;
    }
    return room ? Status::Ok() : Status(StatusCode::kOutOfMemory, "not enough memory for the pixels");
  };
  const auto take = [&](int32_t y, const uint8_t* rgb) {
    RgbRowToArgb(rgb, static_cast<int32_t>(row.size()), row.data());
    sampler->TakeRow(y, row.data());
  };
  Status status;
  try {
    status = RunHeifDecode(data, size, maxPixels, metadata != nullptr ? &found : nullptr, begin, take);
  } catch (const std::bad_alloc& e) {
    status = Status(StatusCode::kOutOfMemory, e.what());
  } catch (const std::exception& e) {
    status = Status(StatusCode::kInvalidArgument, e.what());
  }
  if (!status.ok()) return Named(status);
  *out = std::move(sampled);
  if (metadata != nullptr) *metadata = std::move(found);
  return Status::Ok();
}

}  // namespace imageio
}  // namespace findrect
