// SPDX-License-Identifier: Apache-2.0
#include "photo_loader.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include <jpeglib.h>
#include <png.h>

namespace findrect {
namespace pictures {
namespace {

// Reads a whole file into memory, picks libpng or libjpeg by its leading bytes and decodes it to
// ARGB. Both libraries are asked for 8-bit RGB and Argb adds the opaque alpha, so callers see one
// pixel format. libpng's simplified interface reports errors by return value, while libjpeg
// reports them through a callback that jumps back into DecodeJpeg. A failed PNG leaves *out alone,
// but a JPEG that fails midway leaves it partly filled.
bool LoadPng(const std::vector<unsigned char>& data, Picture* out, std::string* error) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, data.data(), data.size())) {
    *error = image.message;
    return false;
  }
  image.format = PNG_FORMAT_RGB;
  std::vector<unsigned char> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
    *error = image.message;
    png_image_free(&image);
    return false;
  }
  *out = Blank(static_cast<int32_t>(image.width), static_cast<int32_t>(image.height));
  for (size_t i = 0; i < out->pixels.size(); ++i) out->pixels[i] = Argb(rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]);
  return true;
}

// base has to stay the first member: OnJpegError receives only a pointer to it and casts that back
// to the whole struct.
struct JpegErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

// libjpeg does not expect error_exit to return, so this jumps out, after saving the text while
// cinfo still describes the error.
void OnJpegError(j_common_ptr cinfo) {
  JpegErrorManager* err = reinterpret_cast<JpegErrorManager*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->message);
  std::longjmp(err->jump, 1);
}

// Everything that must survive the longjmp lives outside this function's
// frame: the caller owns the row buffer and the picture.
bool DecodeJpeg(const std::vector<unsigned char>& data, jpeg_decompress_struct* cinfo, JpegErrorManager* err,
                std::vector<unsigned char>* row, Picture* out) {
  // Set before the first libjpeg call, since even creating the decompressor can raise an error; a
  // jump lands here with 1 and returns false.
  if (setjmp(err->jump)) return false;
  jpeg_create_decompress(cinfo);
  jpeg_mem_src(cinfo, data.data(), static_cast<unsigned long>(data.size()));
  jpeg_read_header(cinfo, TRUE);
  // Belongs between these two calls: reading the header fills in a default colour space, and
  // starting decompression fixes the output format.
  cinfo->out_color_space = JCS_RGB;
  jpeg_start_decompress(cinfo);
  *out = Blank(static_cast<int32_t>(cinfo->output_width), static_cast<int32_t>(cinfo->output_height));
  row->resize(static_cast<size_t>(cinfo->output_width) * 3);
  while (cinfo->output_scanline < cinfo->output_height) {
    // Taken before the read, because jpeg_read_scanlines advances output_scanline.
    const size_t y = cinfo->output_scanline;
    JSAMPROW rows[1] = {row->data()};
    jpeg_read_scanlines(cinfo, rows, 1);
    uint32_t* dst = out->pixels.data() + y * cinfo->output_width;
    for (size_t x = 0; x < cinfo->output_width; ++x)
      dst[x] = Argb((*row)[3 * x], (*row)[3 * x + 1], (*row)[3 * x + 2]);
  }
  jpeg_finish_decompress(cinfo);
  return true;
}

bool LoadJpeg(const std::vector<unsigned char>& data, Picture* out, std::string* error) {
  jpeg_decompress_struct cinfo;
  JpegErrorManager err;
  // Clearing comes before cinfo.err is set, or it would wipe that pointer. cinfo lives in this
  // frame, so the destroy call below can release it after success and failure alike.
  std::memset(&cinfo, 0, sizeof cinfo);
  cinfo.err = jpeg_std_error(&err.base);
  err.base.error_exit = OnJpegError;
  err.message[0] = '\0';
  std::vector<unsigned char> row;
  const bool ok = DecodeJpeg(data, &cinfo, &err, &row, out);
  jpeg_destroy_decompress(&cinfo);
  if (!ok) *error = err.message;
  return ok;
}

}  // namespace

bool LoadPhoto(const std::string& path, Picture* out, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = "cannot open " + path;
    return false;
  }
  const std::vector<unsigned char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  static const unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // The size test keeps memcmp inside the data; a file shorter than 8 bytes goes to the JPEG path.
  if (data.size() >= 8 && std::memcmp(data.data(), kPngSignature, 8) == 0) return LoadPng(data, out, error);
  return LoadJpeg(data, out, error);
}

}  // namespace pictures
}  // namespace findrect
