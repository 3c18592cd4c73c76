// SPDX-License-Identifier: Apache-2.0
#include "findrect/imageio/image_decode.h"

#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>
#include <jerror.h>
#include <png.h>

#include "findrect/imageio/exif_orientation.h"
#include "findrect/imageio/format_sniff.h"
#include "findrect/imageio/picture_metadata.h"
#ifdef FINDRECT_HAVE_EXTRA_FORMATS
#include "findrect/imageio/heif_decode.h"
#include "findrect/imageio/tiff_decode.h"
#include "findrect/imageio/webp_decode.h"
#endif
#include "findrect/imageio/upright_sampler.h"

// libjpeg and libpng report fatal errors through a callback that must not
// return. Both callbacks below longjmp back into a decode function that holds
// no C++ object of its own: everything that lives across the jump (the codec
// structs, the pixel vector) belongs to the caller's frame, which the jump
// never crosses, and the codec structs are released on the way out.

namespace findrect {
namespace imageio {
namespace {

constexpr size_t kMessageSize = 200;

// A progressive JPEG may carry any number of scans, each a full pass over the
// coefficients; real encoders write about ten.
constexpr int kMaxJpegScans = 500;
// libpng allocates some chunks' full length before reading them, and a length
// field may claim up to 2 GB; see also the ancillary chunks skipped below.
constexpr png_alloc_size_t kMaxPngChunkBytes = 16u << 20;

void CopyMessage(char* dest, const char* text) {
  std::snprintf(dest, kMessageSize, "%s", text);
}

// Grows the pixel vector outside the codec's frames; false on exhausted heap.
// The pixels are left unset: both decoders write every one of them.
bool AllocatePixels(DecodedImage* image, uint32_t width, uint32_t height) {
  try {
    image->argb.resize(static_cast<size_t>(width) * height);
  } catch (const std::bad_alloc&) {
    return false;
  }
  image->width = static_cast<int32_t>(width);
  image->height = static_cast<int32_t>(height);
  return true;
}

// The strip of rows a sampled decode goes through; false on exhausted heap.
bool AllocateStrip(PixelVector* strip, size_t pixels) {
  try {
    strip->resize(pixels);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// Checks the header's size against the limits before the codec allocates its
// own per-picture memory.
bool CheckSize(uint64_t width, uint64_t height, uint64_t maxPixels, char* message) {
  if (width == 0 || height == 0) {
    std::snprintf(message, kMessageSize, "empty picture (%llu x %llu)",
                  static_cast<unsigned long long>(width), static_cast<unsigned long long>(height));
    return false;
  }
  constexpr uint64_t kMaxSide = std::numeric_limits<int32_t>::max();
  if (width > kMaxSide || height > kMaxSide || width * height > maxPixels) {
    std::snprintf(message, kMessageSize, "picture is %llux%llu, over the limit of %llu pixels",
                  static_cast<unsigned long long>(width), static_cast<unsigned long long>(height),
                  static_cast<unsigned long long>(maxPixels));
    return false;
  }
  return true;
}

// ---------------------------------------------------------------- JPEG

struct JpegJob {
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr errorManager;
  jpeg_progress_mgr progress;
  std::jmp_buf jump;
  char message[kMessageSize];
  bool outOfMemory;  // libjpeg or this code could not allocate
  int orientation;
  PictureMetadata* metadata;  // null: not kept
};

JpegJob* JobOf(j_common_ptr cinfo) {
  // errorManager is a member of the job, so the job's address follows from it.
  return reinterpret_cast<JpegJob*>(reinterpret_cast<char*>(cinfo->err) -
                                    offsetof(JpegJob, errorManager));
}

void OnJpegError(j_common_ptr cinfo) {
  JpegJob* job = JobOf(cinfo);
  if (cinfo->err->msg_code == JERR_OUT_OF_MEMORY) job->outOfMemory = true;
  char text[JMSG_LENGTH_MAX];
  (*cinfo->err->format_message)(cinfo, text);
  CopyMessage(job->message, text);
  std::longjmp(job->jump, 1);
}

// Corrupt-data warnings mean libjpeg would go on with made-up pixels; only the
// two harmless ones are let through. Trace messages are dropped.
void OnJpegMessage(j_common_ptr cinfo, int level) {
  if (level >= 0) return;
  const int code = cinfo->err->msg_code;
  if (code == JWRN_JFIF_MAJOR || code == JWRN_ADOBE_XFORM) return;
  OnJpegError(cinfo);
}

void OnJpegProgress(j_common_ptr cinfo) {
  if (!cinfo->is_decompressor) return;
  if (reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMaxJpegScans) {
    JpegJob* job = JobOf(cinfo);
    CopyMessage(job->message, "too many progressive scans");
    std::longjmp(job->jump, 1);
  }
}

int OrientationFromMarkers(j_decompress_ptr cinfo) {
  for (jpeg_saved_marker_ptr m = cinfo->marker_list; m != nullptr; m = m->next) {
    if (m->marker != JPEG_APP0 + 1 || m->data_length < 6) continue;
    if (std::memcmp(m->data, "Exif\0\0", 6) != 0) continue;  // XMP also lives in APP1
    return ReadExifOrientation(m->data, m->data_length);
  }
  return 1;
}

// The ICC profile (APP2 chunks, joined by libjpeg) and the EXIF block. Runs
// inside the decoder's setjmp frame, so nothing here may throw: a profile
// that cannot be copied is simply not kept.
void KeepJpegMetadata(j_decompress_ptr cinfo, PictureMetadata* metadata) {
  JOCTET* icc = nullptr;
  unsigned int iccSize = 0;
  if (jpeg_read_icc_profile(cinfo, &icc, &iccSize) && icc != nullptr) {
    try {
      metadata->icc.assign(icc, icc + iccSize);
    } catch (const std::bad_alloc&) {
      metadata->icc.clear();
    }
  }
  std::free(icc);
  for (jpeg_saved_marker_ptr m = cinfo->marker_list; m != nullptr; m = m->next) {
    if (m->marker != JPEG_APP0 + 1 || m->data_length < 6 || std::memcmp(m->data, "Exif\0\0", 6) != 0) continue;
    try {
      metadata->exif = NormaliseExif(m->data, m->data_length);
    } catch (const std::bad_alloc&) {
      metadata->exif.clear();
    }
    break;
  }
}

// Adobe writes CMYK inverted; both forms reach RGB as (255 - ink) * (255 - k).
uint32_t CmykToArgb(const JSAMPLE* p, bool inverted) {
  uint32_t c = p[0], m = p[1], y = p[2], k = p[3];
  if (!inverted) {
    c = 255 - c; m = 255 - m; y = 255 - y; k = 255 - k;
  }
  const uint32_t r = (c * k + 127) / 255, g = (m * k + 127) / 255, b = (y * k + 127) / 255;
  return 0xFF000000u | r << 16 | g << 8 | b;
}

// libjpeg-turbo can write each pixel as the four bytes that an ARGB value
// holds in memory, alpha 0xFF; its colour conversion is the same as for
// JCS_RGB, only the byte positions differ, so the pixels are the same.
#if defined(JCS_ALPHA_EXTENSIONS) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr bool kHasArgbOutput = true;
constexpr J_COLOR_SPACE kArgbSpace = JCS_EXT_BGRA;
#elif defined(JCS_ALPHA_EXTENSIONS) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
constexpr bool kHasArgbOutput = true;
constexpr J_COLOR_SPACE kArgbSpace = JCS_EXT_ARGB;
#else
constexpr bool kHasArgbOutput = false;
constexpr J_COLOR_SPACE kArgbSpace = JCS_RGB;
#endif

// Rows handed to one jpeg_read_scanlines call: enough for a whole row group
// of any sampling, so each call fills as many as it can. Also the height of
// a sampled decode's strip; a call never runs past the strip's last row.
constexpr int kRowsPerRead = 16;

// Decodes into image's pixels, or, with a sampler, a strip of rows at a time
// into *strip, handing each row to the sampler.
bool RunJpegDecode(JpegJob* job, const uint8_t* data, size_t size, uint64_t maxPixels,
                   DecodedImage* image, UprightSampler* sampler, const StepChooser* chooseStep,
                   SampledImage* sampled, PixelVector* strip, PictureHeader* header = nullptr) {
  j_decompress_ptr cinfo = &job->cinfo;
  cinfo->err = jpeg_std_error(&job->errorManager);
  job->errorManager.error_exit = OnJpegError;
  job->errorManager.emit_message = OnJpegMessage;
  job->progress.progress_monitor = OnJpegProgress;
  if (setjmp(job->jump)) {
    jpeg_destroy_decompress(cinfo);
    return false;
  }
  jpeg_create_decompress(cinfo);
  cinfo->progress = &job->progress;
  // The memory source answers a read past the end with a fake EOI and a
  // warning, which OnJpegMessage turns into an error: truncation cannot hang.
  jpeg_mem_src(cinfo, data, static_cast<unsigned long>(size));
  jpeg_save_markers(cinfo, JPEG_APP0 + 1, 0xFFFF);
  if (job->metadata != nullptr) jpeg_save_markers(cinfo, JPEG_APP0 + 2, 0xFFFF);  // ICC profile chunks
  jpeg_read_header(cinfo, TRUE);
  job->orientation = OrientationFromMarkers(cinfo);
  if (job->metadata != nullptr) KeepJpegMetadata(cinfo, job->metadata);
  if (!CheckSize(cinfo->image_width, cinfo->image_height, maxPixels, job->message)) {
    jpeg_destroy_decompress(cinfo);
    return false;
  }
  if (header != nullptr) {
    const bool turned = job->orientation >= 5 && job->orientation <= 8;
    header->width = static_cast<int32_t>(turned ? cinfo->image_height : cinfo->image_width);
    header->height = static_cast<int32_t>(turned ? cinfo->image_width : cinfo->image_height);
    header->orientation = job->orientation;
    header->progressive = jpeg_has_multiple_scans(cinfo) != 0;
    jpeg_destroy_decompress(cinfo);
    return true;
  }
  const bool cmyk = cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK;
  // Decoded straight into the pixels when libjpeg can write ARGB; else
  // through one row of R, G, B (or C, M, Y, K) samples, packed here.
  const bool direct = kHasArgbOutput && !cmyk;
  cinfo->out_color_space = cmyk ? JCS_CMYK : direct ? kArgbSpace : JCS_RGB;
  jpeg_start_decompress(cinfo);
  const int components = cinfo->output_components;
  const int expected = cmyk ? 4 : direct ? 4 : 3;
  if (components != expected) {
    CopyMessage(job->message, "unsupported JPEG colour layout");
    jpeg_destroy_decompress(cinfo);
    return false;
  }
  const size_t width = cinfo->output_width;
  const JDIMENSION height = cinfo->output_height;
  const bool allocated =
      sampler == nullptr
          ? AllocatePixels(image, cinfo->output_width, cinfo->output_height)
          : sampler->Begin(job->orientation, static_cast<int32_t>(width), static_cast<int32_t>(height),
                           *chooseStep, sampled) &&
                AllocateStrip(strip, width * kRowsPerRead);
  if (!allocated) {
    CopyMessage(job->message, "not enough memory for the pixels");
    job->outOfMemory = true;
    jpeg_destroy_decompress(cinfo);
    return false;
  }
  // Row y of the picture, or its place in the strip.
  auto rowAt = [&](JDIMENSION y) {
    return sampler == nullptr ? image->argb.data() + y * width
                              : strip->data() + (y % kRowsPerRead) * width;
  };
  if (direct) {
    JSAMPROW rows[kRowsPerRead];
    while (cinfo->output_scanline < height) {
      const JDIMENSION first = cinfo->output_scanline;
      const JDIMENSION count = std::min<JDIMENSION>(kRowsPerRead - first % kRowsPerRead, height - first);
      for (JDIMENSION r = 0; r < count; ++r) rows[r] = reinterpret_cast<JSAMPROW>(rowAt(first + r));
      const JDIMENSION done = jpeg_read_scanlines(cinfo, rows, count);
      if (done == 0) {
        CopyMessage(job->message, "JPEG data ended early");
        jpeg_destroy_decompress(cinfo);
        return false;
      }
      if (sampler != nullptr) {
        for (JDIMENSION r = 0; r < done; ++r) sampler->TakeRow(static_cast<int32_t>(first + r), rowAt(first + r));
      }
    }
  } else {
    const bool inverted = cinfo->saw_Adobe_marker;
    JSAMPARRAY row = (*cinfo->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE,
                                                 cinfo->output_width * static_cast<JDIMENSION>(components), 1);
    while (cinfo->output_scanline < height) {
      const JDIMENSION y = cinfo->output_scanline;
      uint32_t* dest = rowAt(y);
      if (jpeg_read_scanlines(cinfo, row, 1) != 1) {
        CopyMessage(job->message, "JPEG data ended early");
        jpeg_destroy_decompress(cinfo);
        return false;
      }
      const JSAMPLE* p = row[0];
      if (cmyk) {
        for (size_t c = 0; c < width; ++c, p += 4) dest[c] = CmykToArgb(p, inverted);
      } else {
        for (size_t c = 0; c < width; ++c, p += 3) {
          dest[c] = 0xFF000000u | uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
        }
      }
      if (sampler != nullptr) sampler->TakeRow(static_cast<int32_t>(y), dest);
    }
  }
  jpeg_finish_decompress(cinfo);
  jpeg_destroy_decompress(cinfo);
  return true;
}

// ---------------------------------------------------------------- PNG

struct PngJob {
  png_structp png;
  png_infop info;
  const uint8_t* data;
  size_t size;
  size_t position;
  std::jmp_buf jump;
  char message[kMessageSize];
  bool outOfMemory;  // an allocation failed, whatever libpng then said
  PictureMetadata* metadata;  // null: not kept
};

// libpng's allocations go through here, so that a failed one is known for
// what it is: libpng itself only says so in words.
png_voidp OnPngMalloc(png_structp png, png_alloc_size_t size) {
  void* p = std::malloc(size);
  if (p == nullptr) static_cast<PngJob*>(png_get_mem_ptr(png))->outOfMemory = true;
  return p;
}

void OnPngFree(png_structp, png_voidp p) { std::free(p); }

// Ends the decode for want of memory.
[[noreturn]] void PngOutOfMemory(png_structp png, const char* what) {
  static_cast<PngJob*>(png_get_error_ptr(png))->outOfMemory = true;
  png_error(png, what);
}

void OnPngError(png_structp png, png_const_charp text) {
  PngJob* job = static_cast<PngJob*>(png_get_error_ptr(png));
  CopyMessage(job->message, text);
  std::longjmp(job->jump, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

void OnPngRead(png_structp png, png_bytep dest, size_t length) {
  PngJob* job = static_cast<PngJob*>(png_get_io_ptr(png));
  if (length > job->size - job->position) png_error(png, "file is truncated");
  std::memcpy(dest, job->data + job->position, length);
  job->position += length;
}

bool AllocateRows(std::vector<png_bytep>* rows, DecodedImage* image) {
  try {
    rows->resize(static_cast<size_t>(image->height));
  } catch (const std::bad_alloc&) {
    return false;
  }
  // Each row of 4-byte samples is decoded straight into its own pixels.
  uint8_t* base = reinterpret_cast<uint8_t*>(image->argb.data());
  const size_t rowBytes = static_cast<size_t>(image->width) * 4;
  for (size_t r = 0; r < rows->size(); ++r) (*rows)[r] = base + r * rowBytes;
  return true;
}

// The rows a row-by-row decode hands to the sampler: one row of pixels, and
// the sampler; both live in the caller's frame.
struct PngRowTarget {
  UprightSampler* sampler;
  const StepChooser* chooseStep;
  SampledImage* sampled;
  PixelVector* row;
};

// Bytes R, G, B, A of each pixel become one ARGB value in the same place.
void RgbaToArgb(uint32_t* pixel, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* b = reinterpret_cast<const uint8_t*>(pixel + i);
    pixel[i] = 0xFF000000u | uint32_t{b[0]} << 16 | uint32_t{b[1]} << 8 | b[2];
  }
}

// Decodes the whole picture into image, or only its header into *header, or
// row by row into target's sampler. An interlaced picture cannot go row by
// row (each row is only whole after the last pass): then *needsWhole is set
// and nothing is decoded.
bool RunPngDecode(PngJob* job, uint64_t maxPixels, DecodedImage* image, std::vector<png_bytep>* rows,
                  PictureHeader* header, const PngRowTarget* target, bool* needsWhole) {
  if (setjmp(job->jump)) {
    png_destroy_read_struct(&job->png, job->info ? &job->info : nullptr, nullptr);
    return false;
  }
  job->png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, job, OnPngError, OnPngWarning, job, OnPngMalloc,
                                      OnPngFree);
  if (job->png == nullptr) {
    CopyMessage(job->message, "not enough memory for the PNG decoder");
    job->outOfMemory = true;
    return false;
  }
  job->info = png_create_info_struct(job->png);
  if (job->info == nullptr) PngOutOfMemory(job->png, "not enough memory for the PNG decoder");
  png_set_read_fn(job->png, job, OnPngRead);
  // The pixel limit is ours; lift libpng's default cap of a million per side.
  png_set_user_limits(job->png, 0x7fffffff, 0x7fffffff);
  png_set_chunk_malloc_max(job->png, kMaxPngChunkBytes);
  // No colour management, text or metadata is used, so every ancillary chunk
  // but tRNS is skipped unread: libpng 1.6 only warns about an oversized one
  // (an eXIf chunk claiming a gigabyte) and then allocates it anyway, and
  // skipping also spares warnings about odd ICC profiles.
  png_set_keep_unknown_chunks(job->png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
  // The colour profile alone is read when metadata is asked for; libpng
  // inflates it within the chunk limit above.
  static constexpr png_byte kIccChunk[5] = {'i', 'C', 'C', 'P', '\0'};
  if (job->metadata != nullptr) png_set_keep_unknown_chunks(job->png, PNG_HANDLE_CHUNK_AS_DEFAULT, kIccChunk, 1);
  png_read_info(job->png, job->info);
  png_charp iccName = nullptr;
  png_bytep icc = nullptr;
  png_uint_32 iccSize = 0;
  int iccCompression = 0;
  if (job->metadata != nullptr && png_get_iCCP(job->png, job->info, &iccName, &iccCompression, &icc, &iccSize) &&
      icc != nullptr) {
    bool copied = true;
    try {
      job->metadata->icc.assign(icc, icc + iccSize);
    } catch (const std::bad_alloc&) {
      copied = false;
    }
    if (!copied) job->metadata->icc.clear();
  }

  png_uint_32 width = 0, height = 0;
  int depth = 0, colourType = 0, interlace = 0;
  png_get_IHDR(job->png, job->info, &width, &height, &depth, &colourType, &interlace, nullptr, nullptr);
  if (!CheckSize(width, height, maxPixels, job->message)) {
    png_destroy_read_struct(&job->png, &job->info, nullptr);
    return false;
  }
  if (header != nullptr || (target != nullptr && interlace != PNG_INTERLACE_NONE)) {
    if (header != nullptr) {
      header->width = static_cast<int32_t>(width);
      header->height = static_cast<int32_t>(height);
      header->orientation = 1;
      header->progressive = interlace != PNG_INTERLACE_NONE;
    }
    if (target != nullptr) *needsWhole = true;
    png_destroy_read_struct(&job->png, &job->info, nullptr);
    return header != nullptr;
  }
  const bool hasAlpha = (colourType & PNG_COLOR_MASK_ALPHA) != 0 ||
                        png_get_valid(job->png, job->info, PNG_INFO_tRNS) != 0;
  png_set_expand(job->png);        // palette to RGB, low-bit grey to 8 bits, tRNS to alpha
  png_set_scale_16(job->png);      // 16-bit samples rounded to 8
  png_set_gray_to_rgb(job->png);
  if (!hasAlpha) png_set_filler(job->png, 0xFF, PNG_FILLER_AFTER);  // always 4 bytes a pixel
  png_set_interlace_handling(job->png);
  png_read_update_info(job->png, job->info);
  if (png_get_rowbytes(job->png, job->info) != static_cast<size_t>(width) * 4) {
    png_error(job->png, "unsupported PNG layout");
  }
  if (target != nullptr) {
    // Memory follows the working picture: one row of pixels at a time,
    // whatever the header claims, and nothing before the data arrives.
    if (!target->sampler->Begin(1, static_cast<int32_t>(width), static_cast<int32_t>(height), *target->chooseStep,
                                target->sampled) ||
        !AllocateStrip(target->row, width)) {
      PngOutOfMemory(job->png, "not enough memory for the pixels");
    }
    uint32_t* row = target->row->data();
    for (png_uint_32 y = 0; y < height; ++y) {
      png_read_row(job->png, reinterpret_cast<png_bytep>(row), nullptr);
      RgbaToArgb(row, width);
      target->sampler->TakeRow(static_cast<int32_t>(y), row);
    }
  } else {
    if (!AllocatePixels(image, width, height) || !AllocateRows(rows, image)) {
      PngOutOfMemory(job->png, "not enough memory for the pixels");
    }
    png_read_image(job->png, rows->data());
  }
  png_read_end(job->png, nullptr);
  png_destroy_read_struct(&job->png, &job->info, nullptr);
  return true;
}

// The failure of a decode that left its reason in a job.
template <typename Job>
Status Failed(const char* format, const Job& job) {
  return Status(job.outOfMemory ? StatusCode::kOutOfMemory : StatusCode::kInvalidArgument,
                std::string(format) + job.message);
}

Status DecodeJpeg(const uint8_t* data, size_t size, uint64_t maxPixels, DecodedImage* image,
                  PictureMetadata* metadata) {
  JpegJob job{};
  job.orientation = 1;
  job.metadata = metadata;
  if (!RunJpegDecode(&job, data, size, maxPixels, image, nullptr, nullptr, nullptr, nullptr)) {
    return Failed("JPEG: ", job);
  }
  try {
    OrientUpright(job.orientation, &image->width, &image->height, &image->argb);
    image->orientation = job.orientation;
  } catch (const std::bad_alloc&) {
    return Status(StatusCode::kOutOfMemory, "not enough memory to turn the picture upright");
  }
  return Status::Ok();
}

Status DecodePng(const uint8_t* data, size_t size, uint64_t maxPixels, DecodedImage* image,
                 PictureMetadata* metadata) {
  PngJob job{};
  job.data = data;
  job.size = size;
  job.metadata = metadata;
  std::vector<png_bytep> rows;
  if (!RunPngDecode(&job, maxPixels, image, &rows, nullptr, nullptr, nullptr)) return Failed("PNG: ", job);
  RgbaToArgb(image->argb.data(), image->argb.size());
  return Status::Ok();
}

// Fails with *needsWhole set for an interlaced picture, which must be
// decoded whole.
Status DecodeSampledPng(const uint8_t* data, size_t size, uint64_t maxPixels, const StepChooser& chooseStep,
                        UprightSampler* sampler, PictureMetadata* metadata, SampledImage* sampled,
                        bool* needsWhole) {
  PngJob job{};
  job.data = data;
  job.size = size;
  job.metadata = metadata;
  PixelVector row;
  const PngRowTarget target{sampler, &chooseStep, sampled, &row};
  if (!RunPngDecode(&job, maxPixels, nullptr, nullptr, nullptr, &target, needsWhole)) {
    return *needsWhole ? Status(StatusCode::kInvalidArgument, "interlaced") : Failed("PNG: ", job);
  }
  return Status::Ok();
}

Status DecodeSampledJpeg(const uint8_t* data, size_t size, uint64_t maxPixels, const StepChooser& chooseStep,
                         UprightSampler* sampler, PictureMetadata* metadata, SampledImage* sampled) {
  JpegJob job{};
  job.orientation = 1;
  job.metadata = metadata;
  PixelVector strip;
  if (!RunJpegDecode(&job, data, size, maxPixels, nullptr, sampler, &chooseStep, sampled, &strip)) {
    return Failed("JPEG: ", job);
  }
  return Status::Ok();
}

// The rows of every format go through sampler, which may also reduce them.
Status SampleImage(const uint8_t* data, size_t size, uint64_t maxPixels, const StepChooser& chooseStep,
                   UprightSampler* sampler, PictureMetadata* metadata, SampledImage* sampled) {
  const PictureFormat format = SniffFormat(data, size);
  if (format == PictureFormat::Jpeg) {
    return DecodeSampledJpeg(data, size, maxPixels, chooseStep, sampler, metadata, sampled);
  }
  if (format == PictureFormat::Png) {
    bool whole = false;
    Status status = DecodeSampledPng(data, size, maxPixels, chooseStep, sampler, metadata, sampled, &whole);
    if (!whole) return status;
    if (metadata != nullptr) *metadata = PictureMetadata{};  // read again by the whole decode
  }
#ifdef FINDRECT_HAVE_EXTRA_FORMATS
  if (format == PictureFormat::Tiff) {
    return DecodeSampledTiff(data, size, maxPixels, chooseStep, sampler, metadata, sampled);
  }
  if (format == PictureFormat::Webp) {
    return DecodeSampledWebp(data, size, maxPixels, chooseStep, sampler, metadata, sampled);
  }
  if (format == PictureFormat::Heif) {
    return DecodeSampledHeif(data, size, maxPixels, chooseStep, sampler, metadata, sampled);
  }
#endif
  // Interlaced PNGs are decoded whole, then sampled row by row (and anything
  // else gets DecodeImage's answer).
  DecodedImage image;
  Status status = DecodeImage(data, size, maxPixels, &image, metadata);
  if (!status.ok()) return status;
  if (!sampler->Begin(1, image.width, image.height, chooseStep, sampled)) {
    return Status(StatusCode::kOutOfMemory, "not enough memory for the pixels");
  }
  for (int32_t r = 0; r < image.height; ++r) {
    sampler->TakeRow(r, image.argb.data() + static_cast<size_t>(r) * static_cast<size_t>(image.width));
  }
  return Status::Ok();
}

Status ReadHeader(const uint8_t* data, size_t size, uint64_t maxPixels, PictureHeader* header) {
  const PictureFormat format = SniffFormat(data, size);
  if (format == PictureFormat::Jpeg) {
    JpegJob job{};
    job.orientation = 1;
    if (!RunJpegDecode(&job, data, size, maxPixels, nullptr, nullptr, nullptr, nullptr, nullptr, header)) {
      return Failed("JPEG: ", job);
    }
    return Status::Ok();
  }
  if (format == PictureFormat::Png) {
    PngJob job{};
    job.data = data;
    job.size = size;
    if (!RunPngDecode(&job, maxPixels, nullptr, nullptr, header, nullptr, nullptr)) return Failed("PNG: ", job);
    return Status::Ok();
  }
#ifdef FINDRECT_HAVE_EXTRA_FORMATS
  if (format == PictureFormat::Webp) return ReadWebpHeader(data, size, maxPixels, header);
  if (format == PictureFormat::Heif) return ReadHeifHeader(data, size, maxPixels, header);
  if (format == PictureFormat::Tiff) return ReadTiffHeader(data, size, maxPixels, header);
#endif
  return Status(StatusCode::kInvalidArgument, kNotAPictureReason);
}

Status Decode(const uint8_t* data, size_t size, uint64_t maxPixels, DecodedImage* image, PictureMetadata* keep) {
  switch (SniffFormat(data, size)) {
    case PictureFormat::Jpeg:
      return DecodeJpeg(data, size, maxPixels, image, keep);
    case PictureFormat::Png:
      return DecodePng(data, size, maxPixels, image, keep);
#ifdef FINDRECT_HAVE_EXTRA_FORMATS
    case PictureFormat::Webp:
      return DecodeWebp(data, size, maxPixels, image, keep);
    case PictureFormat::Heif:
      return DecodeHeif(data, size, maxPixels, image, keep);
    case PictureFormat::Tiff:
      return DecodeTiff(data, size, maxPixels, image, keep);
#endif
    default:
      return Status(StatusCode::kInvalidArgument, kNotAPictureReason);
  }
}

const Status& EmptyFile() {
  static const Status empty(StatusCode::kInvalidArgument, "empty file");
  return empty;
}

}  // namespace

// Each entry point also catches what a codec's C++ may throw for memory, so
// that no failure leaves without its code.

Status DecodeSampledImage(const uint8_t* data, size_t size, uint64_t maxPixels, const StepChooser& chooseStep,
                          SampledImage* out) {
  return DecodeSampledImage(data, size, maxPixels, chooseStep, SampledExtras{}, out);
}

Status DecodeSampledImage(const uint8_t* data, size_t size, uint64_t maxPixels, const StepChooser& chooseStep,
                          const SampledExtras& extras, SampledImage* out) {
  if (out == nullptr) return Status(StatusCode::kInternal, "no place for the samples");
  *out = SampledImage{};
  if (extras.reduced != nullptr) extras.reduced->clear();
  SampledImage sampled;
  PictureMetadata kept;
  Status status;
  try {
    UprightSampler sampler;
    if (extras.reduced != nullptr) sampler.AlsoReduce(extras.chooseFactor, extras.reduced);
    status = SampleImage(data, size, maxPixels, chooseStep, &sampler, extras.metadata != nullptr ? &kept : nullptr,
                         &sampled);
  } catch (const std::bad_alloc&) {
    status = Status(StatusCode::kOutOfMemory, "not enough memory for the pixels");
  }
  // A reduced copy is turned upright after the last row; that alone may
  // have found no memory.
  for (size_t i = 0; status.ok() && extras.reduced != nullptr && i < extras.reduced->size(); ++i) {
    if ((*extras.reduced)[i].fullWidth == 0) {
      status = Status(StatusCode::kOutOfMemory, "not enough memory for the reduced copy");
    }
  }
  if (!status.ok()) {
    if (extras.reduced != nullptr) extras.reduced->clear();
    return status;
  }
  *out = std::move(sampled);
  if (extras.metadata != nullptr) *extras.metadata = std::move(kept);
  return status;
}

Status ReadPictureHeader(const uint8_t* data, size_t size, uint64_t maxPixels, PictureHeader* out) {
  if (out == nullptr) return Status(StatusCode::kInternal, "no place for the header");
  *out = PictureHeader{};
  if (data == nullptr || size == 0) return EmptyFile();
  PictureHeader header;
  Status status;
  try {
    status = ReadHeader(data, size, maxPixels, &header);
  } catch (const std::bad_alloc&) {
    status = Status(StatusCode::kOutOfMemory, "not enough memory to read the header");
  }
  if (status.ok()) *out = header;
  return status;
}

bool HasPictureSignature(const uint8_t* data, size_t size) {
  switch (SniffFormat(data, size)) {
    case PictureFormat::Jpeg:
    case PictureFormat::Png:
      return true;
#ifdef FINDRECT_HAVE_EXTRA_FORMATS
    case PictureFormat::Webp:
    case PictureFormat::Heif:
    case PictureFormat::Tiff:
      return true;
#endif
    default:
      return false;
  }
}

Status DecodeImage(const uint8_t* data, size_t size, uint64_t maxPixels, DecodedImage* out,
                   PictureMetadata* metadata) {
  if (out == nullptr) return Status(StatusCode::kInternal, "no place for the pixels");
  *out = DecodedImage{};
  if (data == nullptr || size == 0) return EmptyFile();
  PictureMetadata kept;
  DecodedImage image;
  Status status;
  try {
    status = Decode(data, size, maxPixels, &image, metadata != nullptr ? &kept : nullptr);
  } catch (const std::bad_alloc&) {
    status = Status(StatusCode::kOutOfMemory, "not enough memory for the pixels");
  }
  if (!status.ok()) return status;
  *out = std::move(image);
  if (metadata != nullptr) *metadata = std::move(kept);
  return Status::Ok();
}

}  // namespace imageio
}  // namespace findrect
