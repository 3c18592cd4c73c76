// SPDX-License-Identifier: Apache-2.0
#include "findrect/imageio/tiff_decode.h"

#include <algorithm>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <vector>

#include <tiffio.h>

#include "findrect/imageio/memory_probe.h"
#include "findrect/imageio/pixel_limit.h"
#include "findrect/imageio/exif_orientation.h"
#include "findrect/imageio/straight_alpha.h"
#include "findrect/imageio/upright_sampler.h"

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
  // How a failure came: an allocation of ours failed, or libtiff failed
  // (which it says the same way for a failed allocation as for bad data).
  bool outOfMemory = false;
  bool libtiffFailed = false;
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
int MapMemory(thandle_t handle, tdata_t* base, toff_t* size) {
  MemoryFile* f = static_cast<MemoryFile*>(handle);
  // libtiff only reads through a file opened for reading.
  *base = const_cast<uint8_t*>(f->data);
  *size = f->size;
  return 1;
}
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

// What the first page's directory says, and how its rows are read.
struct TiffPage {
  uint32_t width = 0;
  uint32_t height = 0;
  int orientation = 1;  // the Orientation tag as stored
  uint16_t photometric = 0;
  uint16_t bits = 8;
  uint16_t samples = 1;
  bool separate = false;  // each sample in a plane of its own (and more than one sample)
  bool tiled = false;
  uint32_t bandHeight = 1;  // rows of a strip or of a row of tiles
  uint32_t tileWidth = 0;
  int alphaSample = -1;     // the sample of an associated alpha, divided out; -1: none
  std::vector<uint32_t> palette;  // ARGB of each index
};

// libtiff's colour maps hold 16-bit values; a map whose values all fit in 8
// bits was written by software that stored 8-bit values as they are.
void ReadPalette(TIFF* tiff, TiffPage* page) {
  uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
  if (!TIFFGetField(tiff, TIFFTAG_COLORMAP, &red, &green, &blue)) return;
  const size_t n = size_t{1} << page->bits;
  bool eightBit = true;
  for (size_t i = 0; i < n; ++i) eightBit = eightBit && red[i] < 256 && green[i] < 256 && blue[i] < 256;
  const int shift = eightBit ? 0 : 8;
  page->palette.resize(n);
  for (size_t i = 0; i < n; ++i) {
    page->palette[i] = 0xFF000000u | uint32_t{static_cast<uint8_t>(red[i] >> shift)} << 16 |
                       uint32_t{static_cast<uint8_t>(green[i] >> shift)} << 8 | static_cast<uint8_t>(blue[i] >> shift);
  }
}

// Opens the file on its first page and makes every check its directory
// allows before any pixel is read: the size against the limit, and a layout
// the decoder reads.
uint64_t ReaderBytes(TIFF* tiff, const TiffPage& page);

bool OpenFirstPage(MemoryFile* file, uint64_t maxPixels, OpenTiff* open, TiffPage* page, std::string* why) {
  open->options.reset(TIFFOpenOptionsAlloc());
  if (!open->options) {
    *why = "not enough memory for the TIFF decoder";
    file->outOfMemory = true;
    return false;
  }
  TIFFOpenOptions* options = open->options.get();
  TIFFOpenOptionsSetErrorHandlerExtR(options, OnTiffError, file);
  TIFFOpenOptionsSetWarningHandlerExtR(options, OnTiffWarning, file);
  // libtiff's own buffers (a strip, a tile, a tag's values) are bounded by
  // what a picture within the limit can need: 4 samples of 16 bits a pixel.
  const uint64_t most = std::max<uint64_t>(uint64_t{1} << 20, std::min<uint64_t>(maxPixels, uint64_t{1} << 40) * 8);
  TIFFOpenOptionsSetMaxSingleMemAlloc(options, static_cast<tmsize_t>(std::min<uint64_t>(most, INT64_MAX)));
  // The bytes in memory serve as libtiff's mapped file, so it decodes each
  // strip from them in place instead of first copying it whole (one strip
  // may be the whole picture).
  open->tiff.reset(TIFFClientOpenExt("memory", "r", file, ReadBytes, WriteBytes, SeekTo, CloseFile, FileSize,
                                     MapMemory, UnmapNothing, options));
  TIFF* tiff = open->tiff.get();
  if (tiff == nullptr) {
    *why = file->firstError.empty() ? "not a valid TIFF file" : file->firstError;
    file->libtiffFailed = true;
    return false;
  }
  TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &page->width);
  TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &page->height);
  const Status limit = CheckPixelLimit(page->width, page->height, maxPixels);
  if (!limit.ok()) {
    *why = limit.message();
    return false;
  }
  if (!LayoutAccepted(tiff, why)) return false;
  uint16_t stored = 1;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &stored);
  page->orientation = stored;
  char message[1024] = "";
  if (!TIFFRGBAImageOK(tiff, message)) {
    *why = message;
    return false;
  }
  TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &page->photometric);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &page->bits);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &page->samples);
  uint16_t planar = PLANARCONFIG_CONTIG;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
  page->separate = planar == PLANARCONFIG_SEPARATE && page->samples > 1;
  page->tiled = TIFFIsTiled(tiff) != 0;
  if (page->tiled) {
    uint32_t tileHeight = 0;
    TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &page->tileWidth);
    TIFFGetField(tiff, TIFFTAG_TILELENGTH, &tileHeight);
    page->bandHeight = tileHeight;
  } else {
    uint32_t rows = page->height;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rows);
    page->bandHeight = rows;
  }
  page->bandHeight = std::max<uint32_t>(1, std::min(page->bandHeight, page->height));
  if (page->tiled && page->tileWidth == 0) {
    *why = "tiles of no width";
    return false;
  }
  const int colours = page->photometric == PHOTOMETRIC_RGB ? 3 : 1;
  uint16_t extraCount = 0;
  uint16_t* extra = nullptr;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_EXTRASAMPLES, &extraCount, &extra);
  if (extraCount >= 1 && extra != nullptr && extra[0] == EXTRASAMPLE_ASSOCALPHA && page->samples > colours) {
    page->alphaSample = colours;
  }
  if (page->photometric == PHOTOMETRIC_PALETTE) {
    ReadPalette(tiff, page);
    if (page->palette.empty()) {
      *why = "palette picture without a colour map";
      return false;
    }
  }
  // A picture within the pixel limit may still store thousands of samples a
  // pixel, or tiles far larger than itself (fuzz_tiff_decode: 6144 x 16 with
  // 3401 samples, 82 MB of rows): what the row reader holds is bounded as
  // libtiff's own buffers are, above.
  if (ReaderBytes(tiff, *page) > most + (uint64_t{1} << 20)) {
    *why = "its rows take more memory than a picture within the pixel limit";
    return false;
  }
  return true;
}

// Contiguous strips are decoded a row at a time; separate planes and tiles a
// band at a time (a strip of each plane, a row of tiles), since libtiff
// decodes those only whole.
bool ReadsByRow(const TiffPage& page) { return !page.tiled && !page.separate; }

// The bytes of one band of 8-bit samples, all planes.
uint64_t BandBytes(const TiffPage& page) {
  return uint64_t{page.bandHeight} * page.width * page.samples;
}

// What the row reader holds at once: its rows of samples and of pixels, a
// tile, and the codecs' state (well below a megabyte for libtiff's).
uint64_t ReaderBytes(TIFF* tiff, const TiffPage& page) {
  const uint64_t row = uint64_t{page.width} * (page.samples + 4);
  const uint64_t tile = page.tiled ? static_cast<uint64_t>(TIFFTileSize64(tiff)) : 0;
  return (ReadsByRow(page) ? row + static_cast<uint64_t>(TIFFScanlineSize64(tiff)) : BandBytes(page) + tile + row) +
         (uint64_t{1} << 20);
}

// 1-, 2- or 4-bit indices, first pixel in the high bits, one to a byte.
void UnpackIndices(const uint8_t* packed, int bits, uint32_t count, uint8_t* out) {
  const int perByte = 8 / bits;
  const uint8_t mask = static_cast<uint8_t>((1u << bits) - 1);
  for (uint32_t x = 0; x < count; ++x) {
    const int shift = 8 - bits * (1 + static_cast<int>(x % static_cast<uint32_t>(perByte)));
    out[x] = static_cast<uint8_t>((packed[x / static_cast<uint32_t>(perByte)] >> shift) & mask);
  }
}

// Hands the stored rows of the first page on top to bottom, as opaque ARGB
// by the straight-alpha rule, holding one row or one band of samples.
class TiffRowReader {
 public:
  TiffRowReader(TIFF* tiff, const TiffPage& page) : tiff_(tiff), page_(page) {}

  bool Start(std::string* why) {
    try {
      pixels_.resize(page_.width);
      if (ReadsByRow(page_)) {
        raw_.resize(static_cast<size_t>(TIFFScanlineSize64(tiff_)));
        if (page_.bits < 8) band_.resize(page_.width);
      } else {
        band_.resize(static_cast<size_t>(BandBytes(page_)));
        if (page_.tiled) raw_.resize(static_cast<size_t>(TIFFTileSize64(tiff_)));
      }
    } catch (const std::bad_alloc&) {
      *why = "not enough memory for the pixels";
      file().outOfMemory = true;
      return false;
    }
    return true;
  }

  // Stored row y; rows must be asked for in order, each once.
  bool Row(uint32_t y, const uint32_t** argb, std::string* why) {
    const uint8_t* planes[4] = {nullptr, nullptr, nullptr, nullptr};
    size_t step = page_.samples;  // between one pixel's sample and the next pixel's
    if (ReadsByRow(page_)) {
      if (TIFFReadScanline(tiff_, raw_.data(), y, 0) < 0) return Damaged(why);
      const uint8_t* row = raw_.data();
      if (page_.bits < 8) {
        UnpackIndices(row, page_.bits, page_.width, band_.data());
        row = band_.data();
      }
      for (int s = 0; s < std::min<int>(page_.samples, 4); ++s) planes[s] = row + s;
    } else {
      const uint32_t inBand = y % page_.bandHeight;
      if (inBand == 0 && !ReadBand(y, why)) return false;
      const size_t planeBytes = static_cast<size_t>(page_.bandHeight) * page_.width * (page_.separate ? 1 : page_.samples);
      for (int s = 0; s < std::min<int>(page_.samples, 4); ++s) {
        planes[s] = page_.separate
                        ? band_.data() + static_cast<size_t>(s) * planeBytes + static_cast<size_t>(inBand) * page_.width
                        : band_.data() + static_cast<size_t>(inBand) * page_.width * page_.samples + s;
      }
      if (page_.separate) step = 1;
    }
    Convert(planes, step);
    *argb = pixels_.data();
    return true;
  }

 private:
  bool Damaged(std::string* why) const {
    *why = file().firstError.empty() ? "corrupt or truncated data" : file().firstError;
    file().libtiffFailed = true;
    return false;
  }
  // libtiff's client data, where failures are noted as they come.
  MemoryFile& file() const { return *static_cast<MemoryFile*>(TIFFClientdata(tiff_)); }

  // The band that starts at row y: a strip of each plane, or a row of tiles,
  // unpacked to one byte a sample.
  bool ReadBand(uint32_t y, std::string* why) {
    const int planes = page_.separate ? page_.samples : 1;
    const size_t pixelBytes = page_.separate ? 1 : page_.samples;
    const size_t planeBytes = static_cast<size_t>(page_.bandHeight) * page_.width * pixelBytes;
    const uint32_t rows = std::min(page_.bandHeight, page_.height - y);
    for (int p = 0; p < planes; ++p) {
      uint8_t* plane = band_.data() + static_cast<size_t>(p) * planeBytes;
      if (!page_.tiled) {
        // Only 8-bit samples come in separate planes: a strip is already
        // one byte a sample.
        const tmsize_t want = static_cast<tmsize_t>(static_cast<size_t>(rows) * page_.width);
        const uint32_t strip = TIFFComputeStrip(tiff_, y, static_cast<uint16_t>(p));
        if (TIFFReadEncodedStrip(tiff_, strip, plane, want) < want) return Damaged(why);
        continue;
      }
      const size_t tileRowBytes = static_cast<size_t>(TIFFTileRowSize64(tiff_));
      for (uint32_t x = 0; x < page_.width; x += page_.tileWidth) {
        if (TIFFReadTile(tiff_, raw_.data(), x, y, 0, static_cast<uint16_t>(p)) < 0) return Damaged(why);
        const uint32_t across = std::min(page_.tileWidth, page_.width - x);
        for (uint32_t r = 0; r < rows; ++r) {
          const uint8_t* from = raw_.data() + r * tileRowBytes;
          uint8_t* to = plane + (static_cast<size_t>(r) * page_.width + x) * pixelBytes;
          if (page_.bits < 8) {
            UnpackIndices(from, page_.bits, across, to);
          } else {
            std::memcpy(to, from, static_cast<size_t>(across) * pixelBytes);
          }
        }
      }
    }
    return true;
  }

  void Convert(const uint8_t* const* planes, size_t step) {
    const uint32_t width = page_.width;
    const uint8_t* alpha = page_.alphaSample >= 0 ? planes[page_.alphaSample] : nullptr;
    auto colour = [&](int s, uint32_t x) {
      const uint8_t v = planes[s][x * step];
      return alpha != nullptr ? StraightColour(v, alpha[x * step]) : v;
    };
    switch (page_.photometric) {
      case PHOTOMETRIC_RGB:
        for (uint32_t x = 0; x < width; ++x) {
          pixels_[x] = 0xFF000000u | uint32_t{colour(0, x)} << 16 | uint32_t{colour(1, x)} << 8 | colour(2, x);
        }
        break;
      case PHOTOMETRIC_PALETTE:
        for (uint32_t x = 0; x < width; ++x) pixels_[x] = page_.palette[planes[0][x * step]];
        break;
      default: {
        const bool inverted = page_.photometric == PHOTOMETRIC_MINISWHITE;
        for (uint32_t x = 0; x < width; ++x) {
          const uint32_t g = inverted ? 255u - colour(0, x) : colour(0, x);
          pixels_[x] = 0xFF000000u | g << 16 | g << 8 | g;
        }
        break;
      }
    }
  }

  TIFF* tiff_;
  const TiffPage& page_;
  std::vector<uint8_t> raw_;   // a scanline or a tile as libtiff gives it
  std::vector<uint8_t> band_;  // samples unpacked to one byte each
  std::vector<uint32_t> pixels_;
};

// The orientation the decoder reports: the tag when it is a valid one.
int ReportedOrientation(int stored) { return stored >= 1 && stored <= 8 ? stored : 1; }

// Opens the file and hands every stored row to take(row, argb), top first,
// once begin() (which sees *page, the first page's directory) has made room.
bool ReadTiffRows(MemoryFile* file, uint64_t maxPixels, PictureMetadata* metadata, TiffPage* page,
                  const std::function<bool()>& begin,
                  const std::function<void(uint32_t, const uint32_t*)>& take, std::string* why) {
  OpenTiff open;
  if (!OpenFirstPage(file, maxPixels, &open, page, why)) return false;
  TIFF* tiff = open.tiff.get();
  uint32_t iccSize = 0;
  void* icc = nullptr;
  if (metadata != nullptr && TIFFGetField(tiff, TIFFTAG_ICCPROFILE, &iccSize, &icc) && icc != nullptr &&
      iccSize > 0) {
    const uint8_t* p = static_cast<const uint8_t*>(icc);
    metadata->icc.assign(p, p + iccSize);
  }
  TiffRowReader reader(tiff, *page);
  if (!reader.Start(why) || !begin()) {
    if (why->empty()) *why = "not enough memory for the pixels";
    file->outOfMemory = true;
    return false;
  }
  for (uint32_t y = 0; y < page->height; ++y) {
    const uint32_t* row = nullptr;
    if (!reader.Row(y, &row, why)) return false;
    take(y, row);
  }
  if (!file->firstError.empty()) {
    *why = file->firstError;
    file->libtiffFailed = true;
    return false;
  }
  return true;
}

// A failed read as a status. libtiff's failures count as memory when what
// the read takes cannot be had right after (see memory_probe.h): the pixels
// and the reader's band, or, before the directory is read, about the file.
Status Failure(const MemoryFile& file, const TiffPage& page, const std::string& why) {
  const uint64_t pixels = uint64_t{page.width} * page.height;
  const uint64_t probe = pixels != 0 ? pixels * 8 + (16u << 20) : uint64_t{file.size} * 2 + (1u << 20);
  const bool memory = file.outOfMemory || (file.libtiffFailed && MemoryIsShort(probe));
  return Status(memory ? StatusCode::kOutOfMemory : StatusCode::kInvalidArgument, "TIFF: " + why);
}

}  // namespace

Status ReadTiffHeader(const uint8_t* data, size_t size, uint64_t maxPixels, PictureHeader* out) {
  *out = PictureHeader{};
  MemoryFile file{data, size, 0, {}};
  OpenTiff open;
  TiffPage page;
  std::string why;
  if (!OpenFirstPage(&file, maxPixels, &open, &page, &why)) return Failure(file, TiffPage{}, why);
  // OrientUpright swaps the sides for 5..8 and leaves other values alone.
  const bool turned = TurnsSides(page.orientation);
  out->width = static_cast<int32_t>(turned ? page.height : page.width);
  out->height = static_cast<int32_t>(turned ? page.width : page.height);
  out->orientation = ReportedOrientation(page.orientation);
  out->decoderBytes = ReaderBytes(open.tiff.get(), page);
  return Status::Ok();
}

Status DecodeTiff(const uint8_t* data, size_t size, uint64_t maxPixels, DecodedImage* out,
                  PictureMetadata* metadata) {
  *out = DecodedImage{};
  MemoryFile file{data, size, 0, {}};
  PictureMetadata found;
  TiffPage page;
  std::string why;
  DecodedImage image;
  const auto begin = [&] {
    try {
      image.argb.resize(static_cast<size_t>(page.width) * page.height);
    } catch (const std::bad_alloc&) {
      return false;
    }
    image.width = static_cast<int32_t>(page.width);
    image.height = static_cast<int32_t>(page.height);
    return true;
  };
  const auto take = [&](uint32_t y, const uint32_t* row) {
    std::memcpy(image.argb.data() + static_cast<size_t>(y) * page.width, row, page.width * sizeof(uint32_t));
  };
  bool ok = false;
  try {
    ok = ReadTiffRows(&file, maxPixels, &found, &page, begin, take, &why);
    if (ok) {
      OrientUpright(page.orientation, &image.width, &image.height, &image.argb);
      image.orientation = ReportedOrientation(page.orientation);
    }
  } catch (const std::bad_alloc&) {
    why = "not enough memory for the pixels";
    file.outOfMemory = true;
    ok = false;
  }
  if (!ok) return Failure(file, page, why);
  *out = std::move(image);
  if (metadata) *metadata = std::move(found);
  return Status::Ok();
}

Status DecodeSampledTiff(const uint8_t* data, size_t size, uint64_t maxPixels, const StepChooser& chooseStep,
                         UprightSampler* sampler, PictureMetadata* metadata, SampledImage* out) {
  *out = SampledImage{};
  MemoryFile file{data, size, 0, {}};
  TiffPage page;
  std::string why;
  SampledImage sampled;
  PictureMetadata found;
  const auto begin = [&] {
    return sampler->Begin(ReportedOrientation(page.orientation), static_cast<int32_t>(page.width),
                          static_cast<int32_t>(page.height), chooseStep, &sampled);
  };
  const auto take = [&](uint32_t y, const uint32_t* row) { sampler->TakeRow(static_cast<int32_t>(y), row); };
  bool ok = false;
  try {
    ok = ReadTiffRows(&file, maxPixels, metadata != nullptr ? &found : nullptr, &page, begin, take, &why);
  } catch (const std::bad_alloc&) {
    why = "not enough memory for the pixels";
    file.outOfMemory = true;
  }
  if (!ok) return Failure(file, page, why);
  *out = std::move(sampled);
  if (metadata != nullptr) *metadata = std::move(found);
  return Status::Ok();
}

}  // namespace imageio
}  // namespace findrect
