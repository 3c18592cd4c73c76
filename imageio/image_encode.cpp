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
#include <png.h>

// As in the decoder, the codecs' error callbacks longjmp into functions that
// own no C++ objects; the output vector belongs to the caller's frame.

namespace findrect {
namespace imageio {
namespace {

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
};

void OnPngWriteError(png_structp png, png_const_charp text) {
  PngWriteJob* job = static_cast<PngWriteJob*>(png_get_error_ptr(png));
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
  if (!grown) png_error(png, "not enough memory for the encoded picture");
}

void OnPngFlush(png_structp) {}

bool RunPngEncode(PngWriteJob* job, const RasterView& image) {
  if (setjmp(job->jump)) {
    png_destroy_write_struct(&job->png, job->info ? &job->info : nullptr);
    return false;
  }
  job->png = png_create_write_struct(PNG_LIBPNG_VER_STRING, job, OnPngWriteError, OnPngWriteWarning);
  if (job->png == nullptr) {
    std::snprintf(job->message, kMessageSize, "not enough memory for the PNG encoder");
    return false;
  }
  job->info = png_create_info_struct(job->png);
  if (job->info == nullptr) png_error(job->png, "not enough memory for the PNG encoder");
  png_set_write_fn(job->png, job, OnPngWrite, OnPngFlush);
  png_set_IHDR(job->png, job->info, static_cast<png_uint_32>(image.width),
               static_cast<png_uint_32>(image.height), 8,
               image.channels == 1 ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(job->png, job->info);
  const size_t stride = static_cast<size_t>(image.width) * image.channels;
  for (int32_t r = 0; r < image.height; ++r) {
    png_write_row(job->png, image.samples + stride * r);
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
};

void OnJpegWriteError(j_common_ptr cinfo) {
  JpegWriteJob* job = reinterpret_cast<JpegWriteJob*>(reinterpret_cast<char*>(cinfo->err) -
                                                      offsetof(JpegWriteJob, errorManager));
  char text[JMSG_LENGTH_MAX];
  (*cinfo->err->format_message)(cinfo, text);
  std::snprintf(job->message, kMessageSize, "%s", text);
  std::longjmp(job->jump, 1);
}

void OnJpegWriteMessage(j_common_ptr, int) {}

bool RunJpegEncode(JpegWriteJob* job, const RasterView& image) {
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
  jpeg_set_quality(cinfo, kJpegQuality, TRUE);
  jpeg_start_compress(cinfo, TRUE);
  const size_t stride = static_cast<size_t>(image.width) * image.channels;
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
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
  std::string ext = path.substr(dot + 1);
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (ext == "png") {
    *format = ImageFormat::Png;
  } else if (ext == "jpg" || ext == "jpeg") {
    *format = ImageFormat::Jpeg;
  } else {
    return false;
  }
  return true;
}

bool EncodeImage(const RasterView& image, ImageFormat format, std::vector<uint8_t>* bytes,
                 std::string* error) {
  auto fail = [error](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  if (image.width < 1 || image.height < 1 || image.samples == nullptr) {
    return fail("cannot encode an empty picture");
  }
  if (image.channels != 1 && image.channels != 3) return fail("cannot encode that sample layout");
  bytes->clear();
  if (format == ImageFormat::Png) {
    PngWriteJob job{};
    job.bytes = bytes;
    if (!RunPngEncode(&job, image)) {
      bytes->clear();
      return fail(std::string("PNG encoder: ") + job.message);
    }
    return true;
  }
  if (image.width > kMaxJpegSide || image.height > kMaxJpegSide) {
    return fail("picture too large for JPEG (65500 pixels a side at most)");
  }
  JpegWriteJob job{};
  const bool ok = RunJpegEncode(&job, image);
  if (ok) {
    try {
      bytes->assign(job.buffer, job.buffer + job.bufferSize);
    } catch (const std::bad_alloc&) {
      std::free(job.buffer);
      return fail("not enough memory for the encoded picture");
    }
  }
  std::free(job.buffer);
  if (!ok) return fail(std::string("JPEG encoder: ") + job.message);
  return true;
}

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
