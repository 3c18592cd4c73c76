// SPDX-License-Identifier: Apache-2.0
#include "findrect/imageio/tiff_decode.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include <tiffio.h>

#include "findrect/imageio/memory_probe.h"
#include "findrect/imageio/pixel_limit.h"
#include "findrect/imageio/exif_orientation.h"

namespace findrect {
namespace imageio {
namespace {

// libtiff reads through these callbacks from the bytes in memory; it never
// writes, since the file is opened for reading.
struct MemoryFile {
  const uint8_t* data;
  size_t size;
  size_t position;
  std::string firstError;
};

tsize_t ReadBytes(thandle_t handle, tdata_t dest, tsize_t count) {
  MemoryFile* f = static_cast<MemoryFile*>(handle);
  if (count <= 0) return 0;
  const size_t n = std::min(static_cast<size_t>(count), f->size - f->position);
  std::memcpy(dest, f->data + f->position, n);
  f->position += n;
  return static_cast<tsize_t>(n);
}

tsize_t WriteBytes(thandle_t, tdata_t, tsize_t) { return -1; }

toff_t SeekTo(thandle_t handle, toff_t offset, int whence) {
  MemoryFile* f = static_cast<MemoryFile*>(handle);
  uint64_t base = whence == SEEK_CUR ? f->position : whence == SEEK_END ? f->size : 0;
  if (offset > UINT64_MAX - base) return static_cast<toff_t>(-1);
  const uint64_t target = base + offset;
  if (target > f->size) return static_cast<toff_t>(-1);
  f->position = static_cast<size_t>(target);
  return target;
}

int CloseFile(thandle_t) { return 0; }
toff_t FileSize(thandle_t handle) { return static_cast<MemoryFile*>(handle)->size; }
int MapNothing(thandle_t, tdata_t*, toff_t*) { return 0; }
void UnmapNothing(thandle_t, tdata_t, toff_t) {}

// Keeps the first error for the message; warnings are dropped (an unknown
// tag is no reason to refuse a picture). Returning 1 tells libtiff the
// message was handled, so nothing reaches stderr.
int OnTiffError(TIFF*, void* user, const char* module, const char* format, va_list args) {
  MemoryFile* f = static_cast<MemoryFile*>(user);
  if (f->firstError.empty()) {
    char text[200];
    std::vsnprintf(text, sizeof text, format, args);
    f->firstError = text;
    (void)module;
  }
  return 1;
}

int OnTiffWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct OptionsDeleter {
  void operator()(TIFFOpenOptions* o) const { TIFFOpenOptionsFree(o); }
};
struct TiffDeleter {
  void operator()(TIFF* t) const { TIFFClose(t); }
};

// libtiff says that an allocation failed only in words, in the same error
// as for bad data; the failure is one of memory when what the step needs
// cannot be had right after (see memory_probe.h).
Status Failure(const std::string& why, uint64_t stepBytes) {
  return Status(MemoryIsShort(stepBytes) ? StatusCode::kOutOfMemory : StatusCode::kInvalidArgument, why);
}

bool LayoutAccepted(TIFF* tiff, std::string* why) {
  uint16_t photometric = 0, bits = 0, samples = 1;
  if (!TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric)) {
    *why = "no photometric interpretation";
    return false;
  }
  TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
  bool ok = false;
  switch (photometric) {
    case PHOTOMETRIC_MINISBLACK:
    case PHOTOMETRIC_MINISWHITE:
      ok = bits == 8 && samples >= 1;
      break;
    case PHOTOMETRIC_RGB:
      ok = bits == 8 && samples >= 3;
      break;
    case PHOTOMETRIC_PALETTE:
      ok = (bits == 1 || bits == 2 || bits == 4 || bits == 8) && samples == 1;
      break;
    default:
      break;
  }
  if (!ok) {
    *why = "only 8-bit RGB, grey or palette pictures are read (this one: photometric " +
           std::to_string(photometric) + ", " + std::to_string(samples) + " x " + std::to_string(bits) + " bits)";
  }
  return ok;
}

// The options live as long as the file they opened.
struct OpenTiff {
  std::unique_ptr<TIFFOpenOptions, OptionsDeleter> options;
  std::unique_ptr<TIFF, TiffDeleter> tiff;
};

// What the first page's directory says.
struct TiffPage {
  uint32_t width = 0;
  uint32_t height = 0;
  int orientation = 1;  // the Orientation tag as stored
};

// Opens the file on its first page and makes every check its directory
// allows before any pixel is read: the size against the limit, and a layout
// the decoder reads.
Status OpenFirstPage(MemoryFile* file, uint64_t maxPixels, OpenTiff* open, TiffPage* page) {
  open->options.reset(TIFFOpenOptionsAlloc());
  if (!open->options) return Status(StatusCode::kOutOfMemory, "not enough memory for the TIFF decoder");
  TIFFOpenOptions* options = open->options.get();
  TIFFOpenOptionsSetErrorHandlerExtR(options, OnTiffError, file);
  TIFFOpenOptionsSetWarningHandlerExtR(options, OnTiffWarning, file);
  // libtiff's own buffers (a strip, a tile, a tag's values) are bounded by
  // what a picture within the limit can need: 4 samples of 16 bits a pixel.
  const uint64_t most = std::max<uint64_t>(uint64_t{1} << 20, std::min<uint64_t>(maxPixels, uint64_t{1} << 40) * 8);
  TIFFOpenOptionsSetMaxSingleMemAlloc(options, static_cast<tmsize_t>(std::min<uint64_t>(most, INT64_MAX)));
  // "m": no memory mapping, the callbacks serve every read.
  open->tiff.reset(TIFFClientOpenExt("memory", "rm", file, ReadBytes, WriteBytes, SeekTo, CloseFile, FileSize,
                                     MapNothing, UnmapNothing, options));
  TIFF* tiff = open->tiff.get();
  // The directory takes about what the file does.
  const uint64_t directoryBytes = uint64_t{file->size} * 2 + (1u << 20);
  if (tiff == nullptr) return Failure(file->firstError.empty() ? "not a valid TIFF file" : file->firstError, directoryBytes);
  TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &page->width);
  TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &page->height);
  const Status limit = CheckPixelLimit(page->width, page->height, maxPixels);
  if (!limit.ok()) return limit;
  std::string why;
  if (!LayoutAccepted(tiff, &why)) return Status(StatusCode::kInvalidArgument, why);
  uint16_t stored = 1;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &stored);
  page->orientation = stored;
  char message[1024] = "";
  if (!TIFFRGBAImageOK(tiff, message)) return Status(StatusCode::kInvalidArgument, message);
  return Status::Ok();
}

// The orientation the decoder reports: the tag when it is a valid one.
int ReportedOrientation(int stored) { return stored >= 1 && stored <= 8 ? stored : 1; }

Status RunTiffDecode(MemoryFile* file, uint64_t maxPixels, DecodedImage* out, PictureMetadata* metadata,
                     int* orientation) {
  OpenTiff open;
  TiffPage page;
  const Status opened = OpenFirstPage(file, maxPixels, &open, &page);
  if (!opened.ok()) return opened;
  TIFF* tiff = open.tiff.get();
  const uint32_t width = page.width, height = page.height;
  *orientation = page.orientation;
  uint32_t iccSize = 0;
  void* icc = nullptr;
  if (TIFFGetField(tiff, TIFFTAG_ICCPROFILE, &iccSize, &icc) && icc != nullptr && iccSize > 0) {
    const uint8_t* p = static_cast<const uint8_t*>(icc);
    metadata->icc.assign(p, p + iccSize);
  }

  // The pixels, libtiff's strip or tile and its reader's own buffers.
  const uint64_t decodeBytes = uint64_t{width} * height * 8 + (16u << 20);
  char message[1024] = "";
  TIFFRGBAImage image;
  if (!TIFFRGBAImageBegin(&image, tiff, 1, message)) return Failure(message, decodeBytes);
  // The rows come back as stored, top row first; the orientation is applied
  // afterwards by OrientUpright, which also knows the four transposing ones
  // that libtiff's reader leaves alone.
  image.req_orientation = ORIENTATION_TOPLEFT;
  image.orientation = ORIENTATION_TOPLEFT;
  bool allocated = true;
  try {
    out->argb.resize(static_cast<size_t>(width) * height);
  } catch (const std::bad_alloc&) {
    allocated = false;
  }
  if (!allocated) {
    TIFFRGBAImageEnd(&image);
    return Status(StatusCode::kOutOfMemory, "not enough memory for the pixels");
  }
  const int got = TIFFRGBAImageGet(&image, out->argb.data(), width, height);
  TIFFRGBAImageEnd(&image);
  if (!got || !file->firstError.empty()) {
    return Failure(file->firstError.empty() ? "corrupt or truncated data" : file->firstError, decodeBytes);
  }
  out->width = static_cast<int32_t>(width);
  out->height = static_cast<int32_t>(height);
  // libtiff packs A, B, G, R from the high byte down.
  for (uint32_t& p : out->argb) {
    p = 0xFF000000u | uint32_t{TIFFGetR(p)} << 16 | uint32_t{TIFFGetG(p)} << 8 | TIFFGetB(p);
  }
  return Status::Ok();
}

// The reason with the format's name before it.
Status Named(const Status& status) {
  return status.ok() ? status : Status(status.code(), "TIFF: " + status.message());
}

}  // namespace

Status ReadTiffHeader(const uint8_t* data, size_t size, uint64_t maxPixels, PictureHeader* out) {
  *out = PictureHeader{};
  MemoryFile file{data, size, 0, {}};
  OpenTiff open;
  TiffPage page;
  const Status opened = OpenFirstPage(&file, maxPixels, &open, &page);
  if (!opened.ok()) return Named(opened);
  // OrientUpright swaps the sides for 5..8 and leaves other values alone.
  const bool turned = TurnsSides(page.orientation);
  out->width = static_cast<int32_t>(turned ? page.height : page.width);
  out->height = static_cast<int32_t>(turned ? page.width : page.height);
  out->orientation = ReportedOrientation(page.orientation);
  return Status::Ok();
}

Status DecodeTiff(const uint8_t* data, size_t size, uint64_t maxPixels, DecodedImage* out,
                  PictureMetadata* metadata) {
  *out = DecodedImage{};
  MemoryFile file{data, size, 0, {}};
  PictureMetadata found;
  int orientation = 1;
  Status status;
  try {
    status = RunTiffDecode(&file, maxPixels, out, &found, &orientation);
    if (status.ok()) {
      OrientUpright(orientation, &out->width, &out->height, &out->argb);
      out->orientation = ReportedOrientation(orientation);
    }
  } catch (const std::bad_alloc&) {
    status = Status(StatusCode::kOutOfMemory, "not enough memory for the pixels");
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
