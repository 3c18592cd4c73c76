// SPDX-License-Identifier: Apache-2.0
// Decoding of pictures held in memory (JPEG, PNG, and WebP, HEIF and TIFF
// where built) into upright ARGB pixels.
#ifndef FINDRECT_IMAGEIO_IMAGE_DECODE_H
#define FINDRECT_IMAGEIO_IMAGE_DECODE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "findrect/imageio/picture_metadata.h"
#include "findrect/imageio/pixel_vector.h"
#include "findrect/imageio/reduced_copy.h"
#include "findrect/imageio/upright_sampler.h"
#include "findrect/status.h"

namespace findrect {
namespace imageio {

// Row-major pixels, 0xFF << 24 | R << 16 | G << 8 | B, width x height of them.
struct DecodedImage {
  int32_t width = 0;
  int32_t height = 0;
  int orientation = 1;  // the EXIF orientation the stored pixels were turned upright by (1..8)
  PixelVector argb;
};

// How every function here fails: a Status whose message is one line,
// starting with the format ("PNG: file is truncated"), and whose code says
// what went wrong, so a caller acts on the code, never on the words:
//   kInvalidArgument  the bytes are no picture this build reads, are corrupt,
//                     truncated, of a layout not read, or over maxPixels;
//   kOutOfMemory      memory for the codec or the pixels could not be had
//                     (the same file may well decode when memory is free);
//   kInternal         a fault of this code, or of its installation: the
//                     codec module of the format (codec_module.h) missing
//                     or from another build, the message naming its file.

// Decodes a JPEG or PNG held in memory (by its signature), turned upright by
// its EXIF orientation, and keeps what outputs carry over into *metadata
// (when not null): the ICC profile (JPEG APP2, PNG iCCP, WebP ICCP, HEIF
// colr, TIFF tag) and the EXIF block (JPEG APP1, WebP EXIF, HEIF Exif item).
// Builds with the extra formats (FINDRECT_HAVE_EXTRA_FORMATS) also read WebP,
// HEIF/HEIC/AVIF and TIFF, each told by its first bytes, not by its name.
// Refuses pictures over maxPixels before any pixel memory is allocated.
//
// Every PNG colour type and depth becomes 8-bit RGB through libpng's
// transforms (16-bit samples are scaled, alpha is dropped, gamma is left
// alone); grey, RGB and CMYK JPEGs become RGB. Corrupt or truncated data, a
// warning from libjpeg about corrupt data, an empty picture or one wider or
// higher than 2^31 - 1 is refused. On failure *out is left empty.
Status DecodeImage(const uint8_t* data, size_t size, uint64_t maxPixels, DecodedImage* out,
                   PictureMetadata* metadata = nullptr);

// What a picture's header says, read before any pixel memory is taken.
struct PictureHeader {
  int32_t width = 0;  // of the upright picture, after the EXIF orientation
  int32_t height = 0;
  int orientation = 1;       // EXIF orientation, 1 to 8
  bool progressive = false;  // a progressive JPEG or an interlaced PNG
  // What decoding holds beyond the rows it hands on one at a time: set when
  // the decoder can only give the whole stored picture at once (libwebp
  // writes every pixel before any can be read), and the bytes of the
  // decoder's own buffers (a TIFF's band of strips or tiles, the picture a
  // lossless WebP decodes into before its output).
  bool decodesWhole = false;
  uint64_t decoderBytes = 0;
};

// Reads the header of a picture held in memory (a JPEG's or PNG's header, a
// WebP's header and EXIF chunk, a HEIF's boxes, a TIFF's first directory)
// with DecodeImage's checks on it (the same failures and reasons for a bad
// header or a picture over maxPixels), without decoding any pixel. On
// failure *out is left zero.
Status ReadPictureHeader(const uint8_t* data, size_t size, uint64_t maxPixels, PictureHeader* out);

// The reason DecodeImage gives for bytes of no format it reads.
#ifdef FINDRECT_HAVE_EXTRA_FORMATS
constexpr const char* kNotAPictureReason = "not a JPEG, PNG, WebP, HEIF or TIFF picture";
#else
constexpr const char* kNotAPictureReason = "not a JPEG or PNG picture";
#endif

// The most leading bytes that HasPictureSignature looks at.
constexpr size_t kSignatureBytes = 256;

// True when data begins as a picture that DecodeImage decodes (its format's signature,
// see format_sniff.h); the first kSignatureBytes bytes are enough to tell, so
// a reader can refuse any other file before it reads the rest.
bool HasPictureSignature(const uint8_t* data, size_t size);

// Decodes as DecodeImage does, with the same checks and failures, but keeps
// only the samples of the upright picture that chooseStep asks for (see
// SampledImage): a JPEG's rows go through a small strip, a PNG's and a
// TIFF's come one at a time (a TIFF's tiles a row of them at a time), so the
// full pixels are never held at once; the exceptions, which PictureHeader's
// decodesWhole and decoderBytes name, are an interlaced PNG (its rows are
// whole only after its last pass), a WebP (libwebp gives no row before it
// has written them all) and HEIF. chooseStep receives the upright size. On
// failure *out is left empty.
Status DecodeSampledImage(const uint8_t* data, size_t size, uint64_t maxPixels, const StepChooser& chooseStep,
                          SampledImage* out);

// What a sampled decode may keep besides the samples, from the same pass.
struct SampledExtras {
  // With reduced set: a reduced copy of the upright picture (see
  // BoxReducer) for each factor chooseFactor gives for the upright size.
  FactorChooser chooseFactor;
  std::vector<ReducedImage>* reduced = nullptr;
  PictureMetadata* metadata = nullptr;  // as DecodeImage keeps it; null: not kept
};

// DecodeSampledImage, also keeping what extras asks for (kOutOfMemory when
// a copy's memory cannot be had). On failure *out and the extras' outputs
// are left empty.
Status DecodeSampledImage(const uint8_t* data, size_t size, uint64_t maxPixels, const StepChooser& chooseStep,
                          const SampledExtras& extras, SampledImage* out);

}  // namespace imageio
}  // namespace findrect

#endif  // FINDRECT_IMAGEIO_IMAGE_DECODE_H
