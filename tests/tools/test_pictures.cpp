// SPDX-License-Identifier: Apache-2.0
#include "test_pictures.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

namespace findrect {
namespace testing {
namespace {

// Encodes test pictures into byte vectors: through libpng and libjpeg for real pictures, and by
// hand for a bare PNG header and an Exif payload. Both libraries report errors by longjmp, so the
// calls to them sit in WritePngC and WriteJpegC, which return false, while the public functions
// around them own the vectors and turn false into an exception. PNG bytes arrive piecewise through
// AppendPng; JPEG bytes gather in a buffer that libjpeg allocates and the caller copies and frees.
// Pixels come in as 0xAARRGGBB words whose alpha is dropped.
void AppendPng(png_structp png, png_bytep data, size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

// libpng longjmps to png_jmpbuf on error; the frame owns no C++ objects.
bool WritePngC(const PngPicture& picture, png_bytepp rows, std::vector<uint8_t>* out) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, out, AppendPng, nullptr);
  png_set_IHDR(png, info, picture.width, picture.height, picture.bitDepth, picture.colourType,
               picture.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!picture.paletteRgb.empty()) {
    png_color palette[256];
    const int entries = static_cast<int>(picture.paletteRgb.size() / 3);
    for (int i = 0; i < entries; ++i) {
      palette[i] = {picture.paletteRgb[3 * i], picture.paletteRgb[3 * i + 1], picture.paletteRgb[3 * i + 2]};
    }
    png_set_PLTE(png, info, palette, entries);
  }
  if (!picture.transparency.empty()) {
    // A palette picture has one alpha byte per entry, passed on as stored. Otherwise the first two
    // bytes form one big-endian grey level: {0x01, 0x02} gives 258.
    if (picture.colourType == PNG_COLOR_TYPE_PALETTE) {
      png_set_tRNS(png, info, picture.transparency.data(), static_cast<int>(picture.transparency.size()),
                   nullptr);
    } else {
      png_color_16 colour{};
      colour.gray = static_cast<png_uint_16>(picture.transparency[0] << 8 | picture.transparency[1]);
      png_set_tRNS(png, info, nullptr, 0, &colour);
    }
  }
  png_set_rows(png, info, rows);
  // The identity transform writes the rows as they are, so they must already be packed as the PNG
  // stores them. Adam7 passes are picked out by libpng from the same full rows.
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

// The state of one JPEG write. It lives in the caller's frame, so it outlasts a longjmp out of
// WriteJpegC, and it must stay in place during the write because cinfo points to err and back to
// the struct.
struct JpegWriter {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr err;
  std::jmp_buf jump;
  unsigned char* buffer;
  unsigned long size;
};

// libjpeg does not expect error_exit to return, and its default ends the process; jumping back
// lets WriteJpegC report false instead.
void OnJpegWriteError(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<JpegWriter*>(cinfo->client_data)->jump, 1);
}

bool WriteJpegC(JpegWriter* w, int32_t width, int32_t height, int components, const uint8_t* samples,
                int quality, const uint8_t* exif, size_t exifSize, const JpegLayout& layout = {}) {
  w->cinfo.err = jpeg_std_error(&w->err);
  // Set after jpeg_std_error, which fills the whole table and would overwrite it.
  w->err.error_exit = OnJpegWriteError;
  if (setjmp(w->jump)) {
    jpeg_destroy_compress(&w->cinfo);
    return false;
  }
  jpeg_create_compress(&w->cinfo);
  w->cinfo.client_data = w;
  jpeg_mem_dest(&w->cinfo, &w->buffer, &w->size);
  w->cinfo.image_width = static_cast<JDIMENSION>(width);
  w->cinfo.image_height = static_cast<JDIMENSION>(height);
  w->cinfo.input_components = components;
  // jpeg_set_defaults derives the stored colour space from this one, so it has to be set first:
  // RGB input is stored as YCbCr, while grey and CMYK stay as they are.
  w->cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 4 ? JCS_CMYK : JCS_RGB;
  jpeg_set_defaults(&w->cinfo);
  jpeg_set_quality(&w->cinfo, quality, TRUE);
  // This call also resets the sampling factors, so it comes before the loop that sets them.
  if (layout.rgbStored && components == 3) jpeg_set_colorspace(&w->cinfo, JCS_RGB);
  for (int c = 0; c < components; ++c) {
    // The defaults for YCbCr halve the chroma both ways; 1 x 1 luma turns that off, and lumaH = 2
    // with lumaV = 1 halves it across only.
    w->cinfo.comp_info[c].h_samp_factor = c == 0 ? layout.lumaH : 1;
    w->cinfo.comp_info[c].v_samp_factor = c == 0 ? layout.lumaV : 1;
  }
  // The scan script is built from the components and colour space, so both must be final here.
  if (layout.progressive) jpeg_simple_progression(&w->cinfo);
  w->cinfo.restart_in_rows = layout.restartRows;
  jpeg_start_compress(&w->cinfo, TRUE);
  // Markers are accepted only between jpeg_start_compress, which writes SOI, and the first
  // scanline.
  if (exifSize > 0) jpeg_write_marker(&w->cinfo, JPEG_APP0 + 1, exif, static_cast<unsigned>(exifSize));
  while (w->cinfo.next_scanline < w->cinfo.image_height) {
    // Rows are packed without padding: row 2 of a 10-wide RGB picture starts at byte 60. The cast
    // only satisfies libjpeg's non-const type.
    JSAMPROW row = const_cast<JSAMPLE*>(samples + static_cast<size_t>(w->cinfo.next_scanline) * width * components);
    jpeg_write_scanlines(&w->cinfo, &row, 1);
  }
  jpeg_finish_compress(&w->cinfo);
  jpeg_destroy_compress(&w->cinfo);
  return true;
}

void PutU32(std::vector<uint8_t>* out, uint32_t v) {
  // Most significant byte first, as PNG wants: 258 becomes 0, 0, 1, 2.
  for (int shift = 24; shift >= 0; shift -= 8) out->push_back(static_cast<uint8_t>(v >> shift));
}

// The length counts the data alone, while the CRC covers type and data, hence the joined body. An
// empty chunk such as IEND still gets a CRC, over its four type bytes.
void PutChunk(std::vector<uint8_t>* out, const char* type, const std::vector<uint8_t>& data) {
  PutU32(out, static_cast<uint32_t>(data.size()));
  std::vector<uint8_t> body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  out->insert(out->end(), body.begin(), body.end());
  PutU32(out, static_cast<uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size()))));
}

}  // namespace

std::vector<uint8_t> EncodePng(const PngPicture& picture) {
  // libpng takes non-const row pointers, so they point into a copy. It reads height of them, so
  // picture.rows must hold that many full rows.
  std::vector<std::vector<uint8_t>> rows = picture.rows;
  std::vector<png_bytep> pointers;
  for (auto& row : rows) pointers.push_back(row.data());
  std::vector<uint8_t> out;
  if (!WritePngC(picture, pointers.data(), &out)) throw std::runtime_error("libpng could not write the test PNG");
  return out;
}

std::vector<uint8_t> RgbPng(int32_t width, int32_t height, const std::vector<uint32_t>& argb) {
  PngPicture picture;
  picture.width = static_cast<uint32_t>(width);
  picture.height = static_cast<uint32_t>(height);
  for (int32_t r = 0; r < height; ++r) {
    std::vector<uint8_t> row;
    for (int32_t c = 0; c < width; ++c) {
      const uint32_t v = argb[static_cast<size_t>(r) * width + c];
      row.insert(row.end(), {uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
    }
    picture.rows.push_back(row);
  }
  return EncodePng(picture);
}

std::vector<uint8_t> RgbJpeg(int32_t width, int32_t height, const std::vector<uint32_t>& argb,
                             int quality, const std::vector<uint8_t>& exifPayload) {
  std::vector<uint8_t> rgb;
  for (uint32_t v : argb) rgb.insert(rgb.end(), {uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
  // Zeroing leaves buffer null and size 0, which tells jpeg_mem_dest to allocate the output
  // itself.
  JpegWriter writer{};
  const bool ok = WriteJpegC(&writer, width, height, 3, rgb.data(), quality, exifPayload.data(),
                             exifPayload.size());
  std::vector<uint8_t> out;
  if (ok) out.assign(writer.buffer, writer.buffer + writer.size);
  std::free(writer.buffer);
  if (!ok) throw std::runtime_error("libjpeg could not write the test JPEG");
  return out;
}

std::vector<uint8_t> LayoutJpeg(int32_t width, int32_t height, const std::vector<uint32_t>& argb,
                                int quality, const JpegLayout& layout,
                                const std::vector<uint8_t>& exifPayload) {
  std::vector<uint8_t> samples;
  for (uint32_t v : argb) {
    // Grey wins when both grey and cmyk are set; the component count passed to WriteJpegC follows
    // the same order, as it must match the samples pushed per pixel.
    if (layout.grey) {
      samples.push_back(static_cast<uint8_t>(v >> 8));
    } else if (layout.cmyk) {
      // For 0xFF102030 the inks are 239, 223, 207 and 106.
      samples.insert(samples.end(), {uint8_t(255 - (v >> 16 & 255)), uint8_t(255 - (v >> 8 & 255)),
                                     uint8_t(255 - (v & 255)), uint8_t((v & 255) ^ 0x5A)});
    } else {
      samples.insert(samples.end(), {uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
    }
  }
  JpegWriter writer{};
  const bool ok = WriteJpegC(&writer, width, height, layout.grey ? 1 : layout.cmyk ? 4 : 3, samples.data(),
                             quality, exifPayload.data(), exifPayload.size(), layout);
  std::vector<uint8_t> out;
  if (ok) out.assign(writer.buffer, writer.buffer + writer.size);
  std::free(writer.buffer);
  if (!ok) throw std::runtime_error("libjpeg could not write the test JPEG");
  return out;
}

std::vector<uint8_t> GreyJpeg(int32_t width, int32_t height, const std::vector<uint8_t>& grey, int quality) {
  JpegWriter writer{};
  const bool ok = WriteJpegC(&writer, width, height, 1, grey.data(), quality, nullptr, 0);
  std::vector<uint8_t> out;
  if (ok) out.assign(writer.buffer, writer.buffer + writer.size);
  std::free(writer.buffer);
  if (!ok) throw std::runtime_error("libjpeg could not write the test JPEG");
  return out;
}

std::vector<uint8_t> ExifOrientationPayload(const ExifOrientationLayout& layout) {
  const bool bigEndian = layout.bigEndian;
  auto u16 = [&](std::vector<uint8_t>* out, uint16_t v) {
    if (bigEndian) out->insert(out->end(), {uint8_t(v >> 8), uint8_t(v)});
    else out->insert(out->end(), {uint8_t(v), uint8_t(v >> 8)});
  };
  auto u32 = [&](std::vector<uint8_t>* out, uint32_t v) {
    if (bigEndian) { u16(out, uint16_t(v >> 16)); u16(out, uint16_t(v)); }
    else { u16(out, uint16_t(v)); u16(out, uint16_t(v >> 16)); }
  };
  auto orientationEntry = [&](std::vector<uint8_t>* out) {
    u16(out, 0x0112);
    u16(out, layout.type);
    u32(out, layout.count);
    if (layout.type == 4) {
      u32(out, static_cast<uint32_t>(layout.orientation));
    } else {  // a SHORT sits left-justified, the same value again when there are two
      u16(out, static_cast<uint16_t>(layout.orientation));
      u16(out, layout.count > 1 ? static_cast<uint16_t>(layout.orientation) : 0);
    }
  };
  std::vector<uint8_t> out = {'E', 'x', 'i', 'f', 0, 0};
  out.push_back(bigEndian ? 'M' : 'I');
  out.push_back(bigEndian ? 'M' : 'I');
  u16(&out, 42);
  u32(&out, 8);        // IFD0 right after the header
  u16(&out, static_cast<uint16_t>(2 + layout.extraEntries));  // an XResolution-like filler, then orientation
  u16(&out, 0x011A); u16(&out, 5); u32(&out, 1); u32(&out, 0);
  orientationEntry(&out);
  const uint32_t ifd1 = 8 + 2 + 2 * 12 + 4;
  u32(&out, layout.thumbnailIfd ? ifd1 : 0);
  if (layout.thumbnailIfd) {
    u16(&out, 1);
    orientationEntry(&out);
    u32(&out, 0);
  }
  return out;
}

std::vector<uint8_t> ExifOrientationPayload(int orientation, bool bigEndian) {
  ExifOrientationLayout layout;
  layout.orientation = orientation;
  layout.bigEndian = bigEndian;
  return ExifOrientationPayload(layout);
}

std::vector<uint8_t> PngHeaderOnly(uint32_t width, uint32_t height) {
  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> ihdr;
  PutU32(&ihdr, width);
  PutU32(&ihdr, height);
  ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
  PutChunk(&out, "IHDR", ihdr);
  // These bytes stay the same whatever width and height claim, so even a huge claimed size makes a
  // tiny file.
  PutChunk(&out, "IDAT", {0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01});
  PutChunk(&out, "IEND", {});
  return out;
}

// The standard fixes mt19937's output but not that of its distributions, so plain remainders give
// the same picture with every library. Width and height must be positive.
std::vector<uint32_t> TestPhoto(int32_t width, int32_t height, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint32_t> px(static_cast<size_t>(width) * height);
  const int32_t blobs = 3;
  int32_t bx[blobs], by[blobs], br[blobs];
  for (int i = 0; i < blobs; ++i) {
    bx[i] = static_cast<int32_t>(rng() % static_cast<uint32_t>(width));
    by[i] = static_cast<int32_t>(rng() % static_cast<uint32_t>(height));
    // A 120 x 90 picture gets radii of 3 to 17; the floor of 4 keeps tiny pictures at 3 to 6.
    br[i] = 3 + static_cast<int32_t>(rng() % static_cast<uint32_t>(std::max(4, std::min(width, height) / 6)));
  }
  for (int32_t r = 0; r < height; ++r) {
    for (int32_t c = 0; c < width; ++c) {
      uint32_t red = static_cast<uint32_t>(40 + 60 * c / std::max(1, width));
      uint32_t green = static_cast<uint32_t>(60 + 50 * r / std::max(1, height));
      uint32_t blue = 90;
      for (int i = 0; i < blobs; ++i) {
        const int32_t dx = c - bx[i], dy = r - by[i];
        if (dx * dx + dy * dy <= br[i] * br[i]) {
          // Later blobs paint over earlier ones. The colours are (230, 20, 40), (190, 220, 130)
          // and (150, 20, 220), all below 256, so the shifts below never spill into the next
          // channel.
          red = 230 - 40 * i; green = 200 * (i & 1) + 20; blue = 40 + 90 * i;
        }
      }
      px[static_cast<size_t>(r) * width + c] = 0xFF000000u | red << 16 | green << 8 | blue;
    }
  }
  return px;
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // A failed open leaves the stream failed as well, so this one check covers opening and writing.
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  // Stream buffer iterators do not skip whitespace, so binary data arrives whole; an empty file
  // gives an empty vector.
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace testing
}  // namespace findrect
