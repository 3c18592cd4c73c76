// SPDX-License-Identifier: Apache-2.0
#include "findrect/imageio/image_encode.h"

#include <algorithm>
#include <cctype>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <new>

#include <jpeglib.h>
#include <jerror.h>
#include <png.h>

#ifdef FINDRECT_HAVE_EXTRA_FORMATS
#include "findrect/imageio/webp_encode.h"
#endif

// As in the decoder, the codecs' error callbacks longjmp into functions that
// own no C++ objects; the output vector belongs to the caller's frame.

namespace findrect {
namespace imageio {
namespace {

// Turns a view of tightly packed 8-bit grey or RGB samples into PNG, JPEG or, where built in, WebP
// bytes in memory. EncodeImage checks the input, then hands a zeroed job struct in its own frame
// to RunPngEncode or RunJpegEncode, or passes the samples to EncodeWebp. The job links the codec's
// C callbacks to the C++ side: it carries the jump target, the message text and the place where
// output goes. A codec error fills in the message and jumps back to the setjmp in the Run
// function, which releases the codec struct and returns false, and EncodeImage then puts the
// message into the caller's error.
constexpr size_t kMessageSize = 200;
constexpr int kJpegQuality = 92;
constexpr int32_t kMaxJpegSide = 65500;

// ---------------------------------------------------------------- PNG

struct PngWriteJob {
  png_structp png;
  png_infop info;
  std::vector<uint8_t>* bytes;
  std::jmp_buf jump;
  char message[kMessageSize];
  bool outOfMemory;  // an allocation failed, whatever libpng then said
};

// libpng's allocations, so that one that fails is known by more than words.
png_voidp OnPngWriteMalloc(png_structp png, png_alloc_size_t size) {
  void* p = std::malloc(size);
  if (p == nullptr) static_cast<PngWriteJob*>(png_get_mem_ptr(png))->outOfMemory = true;
  return p;
}

void OnPngWriteFree(png_structp, png_voidp p) { std::free(p); }

void OnPngWriteError(png_structp png, png_const_charp text) {
  PngWriteJob* job = static_cast<PngWriteJob*>(png_get_error_ptr(png));
  // The text is copied before the jump because it may lie in a stack frame that the jump discards.
  std::snprintf(job->message, kMessageSize, "%s", text);
  std::longjmp(job->jump, 1);
}

void OnPngWriteWarning(png_structp, png_const_charp) {}

// Called from libpng's C frames: no exception may leave it.
void OnPngWrite(png_structp png, png_bytep data, size_t length) {
  PngWriteJob* job = static_cast<PngWriteJob*>(png_get_io_ptr(png));
  bool grown = true;
  try {
    job->bytes->insert(job->bytes->end(), data, data + length);
  } catch (const std::bad_alloc&) {
    grown = false;
  }
  if (!grown) {
    job->outOfMemory = true;
    png_error(png, "not enough memory for the encoded picture");
  }
}

// Does nothing because the output is already in memory. It is still registered, as libpng replaces
// a null flush callback with one that treats the io pointer as a FILE.
void OnPngFlush(png_structp) {}

bool RunPngEncode(PngWriteJob* job, const RasterView& image, const EncodeOptions& options) {
  if (setjmp(job->jump)) {
    png_destroy_write_struct(&job->png, job->info ? &job->info : nullptr);
    return false;
  }
  job->png = png_create_write_struct_2(PNG_LIBPNG_VER_STRING, job, OnPngWriteError, OnPngWriteWarning, job,
                                       OnPngWriteMalloc, OnPngWriteFree);
  if (job->png == nullptr) {
    std::snprintf(job->message, kMessageSize, "not enough memory for the PNG encoder");
    job->outOfMemory = true;
    return false;
  }
  job->info = png_create_info_struct(job->png);
  if (job->info == nullptr) {
    job->outOfMemory = true;
    png_error(job->png, "not enough memory for the PNG encoder");
  }
  png_set_write_fn(job->png, job, OnPngWrite, OnPngFlush);
  png_set_IHDR(job->png, job->info, static_cast<png_uint_32>(image.width),
               static_cast<png_uint_32>(image.height), 8,
               image.channels == 1 ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (options.metadata != nullptr) {
    // A profile libpng finds odd is still written as it is, with a warning.
    png_set_benign_errors(job->png, 1);
    const PictureMetadata& m = *options.metadata;
    if (!m.icc.empty() && m.icc.size() <= 0xFFFFFFFFu) {
      png_set_iCCP(job->png, job->info, "ICC profile", PNG_COMPRESSION_TYPE_BASE, m.icc.data(),
                   static_cast<png_uint_32>(m.icc.size()));
    }
#ifdef PNG_eXIf_SUPPORTED
    if (m.exif.size() > 6 && m.exif.size() - 6 <= 0xFFFFFFFFu) {
      // eXIf holds the TIFF header onwards; libpng copies the bytes.
      png_set_eXIf_1(job->png, job->info, static_cast<png_uint_32>(m.exif.size() - 6),
                     const_cast<png_bytep>(m.exif.data() + 6));
    }
#endif
  }
  png_write_info(job->png, job->info);
  const size_t stride = static_cast<size_t>(image.width) * static_cast<size_t>(image.channels);
  for (int32_t r = 0; r < image.height; ++r) {
    png_write_row(job->png, image.samples + stride * static_cast<size_t>(r));
  }
  png_write_end(job->png, nullptr);
  png_destroy_write_struct(&job->png, &job->info);
  return true;
}

// ---------------------------------------------------------------- JPEG

struct JpegWriteJob {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr errorManager;
  unsigned char* buffer;  // malloc'ed by jpeg_mem_dest
  unsigned long bufferSize;
  std::jmp_buf jump;
  char message[kMessageSize];
  bool outOfMemory;
};

void OnJpegWriteError(j_common_ptr cinfo) {
  JpegWriteJob* job = reinterpret_cast<JpegWriteJob*>(reinterpret_cast<char*>(cinfo->err) -
                                                      offsetof(JpegWriteJob, errorManager));
  job->outOfMemory = cinfo->err->msg_code == JERR_OUT_OF_MEMORY;
  char text[JMSG_LENGTH_MAX];
  (*cinfo->err->format_message)(cinfo, text);
  std::snprintf(job->message, kMessageSize, "%s", text);
  std::longjmp(job->jump, 1);
}

// Replaces libjpeg's default, which prints warnings to stderr.
void OnJpegWriteMessage(j_common_ptr, int) {}

bool RunJpegEncode(JpegWriteJob* job, const RasterView& image, const EncodeOptions& options) {
  j_compress_ptr cinfo = &job->cinfo;
  cinfo->err = jpeg_std_error(&job->errorManager);
  job->errorManager.error_exit = OnJpegWriteError;
  job->errorManager.emit_message = OnJpegWriteMessage;
  if (setjmp(job->jump)) {
    jpeg_destroy_compress(cinfo);
    return false;
  }
  jpeg_create_compress(cinfo);
  jpeg_mem_dest(cinfo, &job->buffer, &job->bufferSize);
  cinfo->image_width = static_cast<JDIMENSION>(image.width);
  cinfo->image_height = static_cast<JDIMENSION>(image.height);
  cinfo->input_components = image.channels;
  cinfo->in_color_space = image.channels == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(cinfo);
  jpeg_set_quality(cinfo, options.quality, TRUE);
  if (options.progressive) jpeg_simple_progression(cinfo);
  const PictureMetadata* m = options.metadata;
  // One marker holds at most 65533 bytes; a larger EXIF block is not split.
  const bool exif = m != nullptr && !m->exif.empty() && m->exif.size() <= 65533;
  // EXIF readers expect APP1 right after SOI, so no JFIF APP0 goes before it.
  if (exif) cinfo->write_JFIF_header = FALSE;
  jpeg_start_compress(cinfo, TRUE);
  if (exif) jpeg_write_marker(cinfo, JPEG_APP0 + 1, m->exif.data(), static_cast<unsigned int>(m->exif.size()));
  if (m != nullptr && !m->icc.empty() && m->icc.size() <= 0xFFFFFFFFu) {
    jpeg_write_icc_profile(cinfo, m->icc.data(), static_cast<unsigned int>(m->icc.size()));
  }
  const size_t stride = static_cast<size_t>(image.width) * static_cast<size_t>(image.channels);
  while (cinfo->next_scanline < cinfo->image_height) {
    // libjpeg's row type is not const; it only reads the samples.
    JSAMPROW row = const_cast<JSAMPLE*>(image.samples + stride * cinfo->next_scanline);
    jpeg_write_scanlines(cinfo, &row, 1);
  }
  jpeg_finish_compress(cinfo);
  jpeg_destroy_compress(cinfo);
  return true;
}

}  // namespace

bool FormatFromFileName(const std::string& path, ImageFormat* format) {
  const size_t dot = path.find_last_of('.');
  const size_t slash = path.find_last_of('/');
  // A dot before the last slash belongs to a directory: in "a.b/c" the dot is at 1 and the slash
  // at 3, so there is no extension. On false, *format is left untouched.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
  std::string ext = path.substr(dot + 1);
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (ext == "png") {
    *format = ImageFormat::Png;
  } else if (ext == "jpg" || ext == "jpeg") {
    *format = ImageFormat::Jpeg;
#ifdef FINDRECT_HAVE_EXTRA_FORMATS
  } else if (ext == "webp") {
    *format = ImageFormat::Webp;
#endif
  } else {
    return false;
  }
  return true;
}

Status EncodeImage(const RasterView& image, ImageFormat format, std::vector<uint8_t>* bytes) {
  EncodeOptions options;
  options.quality = kJpegQuality;
  return EncodeImage(image, format, options, bytes);
}

Status EncodeImage(const RasterView& image, ImageFormat format, const EncodeOptions& options,
                   std::vector<uint8_t>* bytes) {
  auto refuse = [](const std::string& why) { return Status(StatusCode::kInvalidArgument, why); };
  if (image.width < 1 || image.height < 1 || image.samples == nullptr) {
    return refuse("cannot encode an empty picture");
  }
  if (image.channels != 1 && image.channels != 3) return refuse("cannot encode that sample layout");
  if (options.quality < 1 || options.quality > 100) return refuse("quality must be from 1 to 100");
  bytes->clear();
  if (format == ImageFormat::Webp) {
#ifdef FINDRECT_HAVE_EXTRA_FORMATS
    const PictureMetadata none;
    std::vector<uint8_t> rgb;
    const uint8_t* samples = image.samples;
    if (image.channels == 1) {  // WebP has no grey layout
      try {
        rgb.resize(static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 3);
      } catch (const std::bad_alloc&) {
        return Status(StatusCode::kOutOfMemory, "WebP encoder: not enough memory");
      }
      for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = image.samples[i / 3];
      samples = rgb.data();
    }
    return EncodeWebp(samples, image.width, image.height, options.quality, options.lossless,
                      options.metadata != nullptr ? *options.metadata : none, bytes);
#else
    return refuse("this build writes no WebP");
#endif
  }
  if (format == ImageFormat::Png) {
    PngWriteJob job{};
    job.bytes = bytes;
    if (!RunPngEncode(&job, image, options)) {
      bytes->clear();
      return Status(job.outOfMemory ? StatusCode::kOutOfMemory : StatusCode::kInvalidArgument,
                    std::string("PNG encoder: ") + job.message);
    }
    return Status::Ok();
  }
  if (image.width > kMaxJpegSide || image.height > kMaxJpegSide) {
    return refuse("picture too large for JPEG (65500 pixels a side at most)");
  }
  JpegWriteJob job{};
  const bool ok = RunJpegEncode(&job, image, options);
  if (ok) {
    try {
      bytes->assign(job.buffer, job.buffer + job.bufferSize);
    } catch (const std::bad_alloc&) {
      std::free(job.buffer);
      return Status(StatusCode::kOutOfMemory, "not enough memory for the encoded picture");
    }
  }
  std::free(job.buffer);
  if (!ok) {
    return Status(job.outOfMemory ? StatusCode::kOutOfMemory : StatusCode::kInvalidArgument,
                  std::string("JPEG encoder: ") + job.message);
  }
  return Status::Ok();
}

// Drops alpha without blending: 0x80123456 gives the bytes 0x12, 0x34, 0x56. Shifting the value
// rather than reading its bytes makes the result independent of byte order.
std::vector<uint8_t> ArgbToRgb(const uint32_t* argb, size_t count) {
  std::vector<uint8_t> rgb(count * 3);
  for (size_t i = 0; i < count; ++i) {
    rgb[3 * i] = static_cast<uint8_t>(argb[i] >> 16);
    rgb[3 * i + 1] = static_cast<uint8_t>(argb[i] >> 8);
    rgb[3 * i + 2] = static_cast<uint8_t>(argb[i]);
  }
  return rgb;
}

}  // namespace imageio
}  // namespace findrect
