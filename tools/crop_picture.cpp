// SPDX-License-Identifier: Apache-2.0
#include "tools/crop_picture.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <filesystem>
#include <new>
#include <system_error>
#include <utility>

#include "findrect/imageio/colour_convert.h"
#include "findrect/imageio/exif_rewrite.h"
#include "findrect/imageio/format_sniff.h"
#include "findrect/imageio/image_decode.h"
#include "findrect/imageio/image_encode.h"
#include "findrect/imageio/picture_file.h"
#include "findrect/imageio/raster.h"
#include "findrect/imageio/sampled_analysis.h"
#include "findrect/imageio/stored_rect.h"
#include "tools/input_files.h"
#include "tools/memory_budget.h"
#include "tools/output_file.h"
#include "tools/output_images.h"
#include "tools/standard_input.h"
#include "tools/thumbnails.h"
#include "tools/output_plan.h"
#include "tools/process_heap.h"

namespace findrect {
namespace {

using imageio::DecodedImage;
using imageio::ImageFormat;
using imageio::Raster;

using PendingOutput = OutputBytes;

// Reports a failure with its code, by which ProcessPicture knows a memory
// failure from any other.
void Fail(PictureResult* result, const Status& status) {
  result->error = status.message();
  result->errorCode = status.code();
}

// How a picture's outputs are encoded: the format of a "-" output (the
// input's own where it can be written, else JPEG) and the options, whose
// metadata only pictures of the photo carry, not the maps.
struct EncodeChoice {
  ImageFormat standardFormat = ImageFormat::Jpeg;
  imageio::EncodeOptions picture;
  imageio::EncodeOptions map;
  // --colour srgb: the profile the pictures' pixels are turned from (their
  // metadata then carries none); empty when they are kept as they are.
  std::vector<uint8_t> toSrgbFrom;
};

// --colour srgb: the pixels of a picture to be written, from the input's
// profile to sRGB. A profile that cannot be used is said once, and the
// pixels are written as they are, with no profile, as a viewer would show
// them when it cannot read that profile either.
void ToSrgb(EncodeChoice* choice, uint8_t* rgb, size_t pixels, PictureResult* result) {
  if (choice->toSrgbFrom.empty()) return;
#ifdef FINDRECT_HAVE_LCMS2
  const Status converted = imageio::ConvertRgbToSrgb(choice->toSrgbFrom, rgb, pixels);
  if (converted.ok()) return;
  result->notes.push_back(converted.message() + ": written without conversion to sRGB");
#else
  (void)rgb;
  (void)pixels;
  (void)result;
#endif
  choice->toSrgbFrom.clear();
}

Status Encode(const imageio::RasterView& raster, const std::string& path, const char* what, const std::string& input,
              const imageio::EncodeOptions& options, ImageFormat standardFormat, std::vector<PendingOutput>* pending) {
  if (path.empty()) return Status::Ok();
  std::error_code ec;
  const bool standardOutput = path == kStandardStream;
  if (!standardOutput && std::filesystem::equivalent(path, input, ec)) {
    return Status(StatusCode::kInvalidArgument,
                  "the " + std::string(what) + " " + path + " would replace the picture itself");
  }
  if (raster.width < 1 || raster.height < 1) {
    return Status(StatusCode::kInvalidArgument, std::string("no ") + what + " to write: the picture is too small");
  }
  ImageFormat format = standardFormat;
  if (!standardOutput && !imageio::FormatFromFileName(path, &format)) {
    return Status(StatusCode::kInvalidArgument, path + ": " + imageio::kWritableNamesHint);
  }
  PendingOutput out{path, {}};
  // The EXIF a picture carries says its own size, not the original's.
  imageio::PictureMetadata sized;
  imageio::EncodeOptions own = options;
  if (options.metadata != nullptr && !options.metadata->exif.empty()) {
    sized = *options.metadata;
    if (!imageio::SetExifPixelSize(&sized.exif, static_cast<uint32_t>(raster.width),
                                   static_cast<uint32_t>(raster.height))) {
      sized.exif.clear();
    }
    own.metadata = &sized;
  }
  const Status encoded = imageio::EncodeImage(raster, format, own, &out.bytes);
  if (!encoded.ok()) return encoded;
  pending->push_back(std::move(out));
  return Status::Ok();
}

// What the analysis says of the hints: a boost wholly outside the picture is
// ignored (the library's rule), which the user hears of.
void NoteIgnoredBoosts(const Analysis& analysis, PictureResult* result) {
  for (const Boost& b : analysis.IgnoredBoosts()) {
    result->notes.push_back("boost " + std::to_string(b.rect.x) + "," + std::to_string(b.rect.y) + "," +
                            std::to_string(b.rect.width) + "," + std::to_string(b.rect.height) +
                            " lies wholly outside the " + std::to_string(analysis.Width()) + "x" +
                            std::to_string(analysis.Height()) + " picture: ignored");
  }
}

// --stored-coordinates: the crops and the focus in the pixels as the file
// stores them, for a caller who crops the original bytes with another tool.
void ToStoredCoordinates(PictureResult* result) {
  if (!result->storedCoordinates) return;
  for (Crop& c : result->crops) c.rect = imageio::StoredRect(result->orientation, result->width, result->height, c.rect);
  for (ThumbnailRecord& t : result->thumbnails) {
    t.crop = imageio::StoredRect(result->orientation, result->width, result->height, t.crop);
  }
  const CropRect focus = imageio::StoredRect(result->orientation, result->width, result->height,
                                             CropRect{result->focus.x, result->focus.y, 1, 1});
  result->focus = FocusPoint{focus.x, focus.y};
}

// Every ratio's crop, the focus and the notes from an analysis that ran
// with status.
void ReportAnalysis(const PictureRequest& request, const Analysis& analysis, Status status, PictureResult* result) {
  if (status.ok()) status = analysis.FindCrops(request.aspects, &result->crops);
  if (!status.ok()) {
    Fail(result, status);
    return;
  }
  result->focus = analysis.Focus();
  result->model = analysis.Model();
  NoteIgnoredBoosts(analysis, result);
  // A ratio with no crop in this picture (a square of 2000 x 3) was the
  // library's refusal above: every crop here has an area.
  ToStoredCoordinates(result);
  result->ok = true;
}

// Only the crop is asked for: the analysis reads nothing but the pixels
// WorkingGeometryFor names, which are taken while decoding, so the full
// pixels are never held. The same checks, failures and crop as the full path.
void RunOnSamples(const PictureRequest& request, const std::vector<uint8_t>& file, PictureResult* result) {
  Analysis analysis;
  int32_t width = 0;
  int32_t height = 0;
  const Status status = imageio::AnalyseSampledPicture(file.data(), file.size(), request.maxPixels, request.hints,
                                                       request.analysis, nullptr, &analysis, &width, &height);
  if (width == 0) {
    Fail(result, status);
    return;
  }
  result->decoded = true;
  result->width = width;
  result->height = height;
  ReportAnalysis(request, analysis, status, result);
}

// The outputs' settings. The ICC profile always goes into pictures of the
// photo so that their colours stay (or, with --colour srgb, the pixels are
// turned from it); EXIF only with --keep-metadata, made to say upright since
// the pixels are (and, as each is encoded, its size). *metadata is trimmed to
// what is kept.
EncodeChoice ChooseEncoding(const PictureRequest& request, const std::vector<uint8_t>& file,
                            imageio::PictureMetadata* metadata) {
  EncodeChoice choice;
  switch (imageio::SniffFormat(file.data(), file.size())) {
    case imageio::PictureFormat::Png: choice.standardFormat = ImageFormat::Png; break;
#ifdef FINDRECT_HAVE_EXTRA_FORMATS
    case imageio::PictureFormat::Webp: choice.standardFormat = ImageFormat::Webp; break;
#endif
    default: choice.standardFormat = ImageFormat::Jpeg; break;
  }
  if (!request.keepMetadata || !imageio::ResetExifOrientation(&metadata->exif)) metadata->exif.clear();
  if (request.colour == ColourHandling::kSrgb) choice.toSrgbFrom.swap(metadata->icc);
  choice.picture.quality = request.quality;
  choice.picture.progressive = request.progressive;
  choice.picture.lossless = request.lossless;
  choice.picture.metadata = metadata;
  choice.map = choice.picture;
  choice.map.metadata = nullptr;
  return choice;
}

// A picture whose working picture is empty (its short side is below the
// reduction step) is answered from its header: the analysis reads no pixel of
// it, and each ratio gets the library's answer (the whole picture for its own
// ratio, the library's refusal otherwise).
void AnswerFromHeader(const PictureRequest& request, int32_t width, int32_t height, PictureResult* result) {
  RowSource none;
  none.width = width;
  none.height = height;
  none.format = PixelFormat::kRgb8;
  none.readRow = [](int32_t row, const void**) {
    return Status(StatusCode::kInternal, "row " + std::to_string(row) + " was asked of a header");
  };
  Analysis analysis;
  const Status status = Analysis::Run(none, request.hints, request.analysis, &analysis);
  ReportAnalysis(request, analysis, status, result);
}

// Reads the picture (its bytes held in the reservation, when there is one)
// and its header, which answers what it can without any pixel memory: a
// 65-byte file may claim a quarter of a billion pixels.
bool ReadPicture(const PictureRequest& request, MemoryReservation* reservation, std::vector<uint8_t>* file,
                 imageio::PictureHeader* header, PictureResult* result) {
  Status status;
  if (request.path == kStandardStream) {
    status = ReadStandardInput(imageio::MostPictureFileBytes(request.maxPixels), file, reservation);
  } else {
    imageio::FileReadLimits limits;
    if (reservation != nullptr) limits.hold = [reservation](uint64_t bytes) { reservation->Hold(bytes); };
    status = imageio::ReadPictureFile(request.path, limits, file);
  }
  if (status.ok()) status = imageio::ReadPictureHeader(file->data(), file->size(), request.maxPixels, header);
  if (!status.ok()) {
    Fail(result, status);
    return false;
  }
  result->decoded = true;
  result->width = header->width;
  result->height = header->height;
  result->orientation = header->orientation;
  result->storedCoordinates = request.storedCoordinates;
  return true;
}

void Run(const PictureRequest& request, MemoryReservation* reservation, PictureResult* result) {
  if (!request.knownError.empty()) {
    result->error = request.knownError;
    return;
  }
  std::vector<uint8_t> file;
  imageio::PictureHeader header;
  if (!ReadPicture(request, reservation, &file, &header, result)) return;
  const OutputNames& outs = request.outputs;
  const bool thumbnails = !request.sizes.empty() && !outs.crop.empty();
  const WorkingGeometry geometry = WorkingGeometryFor(header.width, header.height);
  if (geometry.workingWidth == 0 || geometry.workingHeight == 0) {
    AnswerFromHeader(request, header.width, header.height, result);
    return;
  }
  const uint64_t need = PictureMemory(header, file.size(), request);
  if (!reservation->TryHold(need) && request.path != kStandardStream) {
    // Hold gives the file's share back while it waits for the picture's, so
    // waiting with the file in memory would keep it outside the budget (15
    // workers, 15 files): it is let go, and read again under the share.
    std::vector<uint8_t>().swap(file);
    ReturnFreedMemory();
    reservation->Hold(need);
    if (!ReadPicture(request, nullptr, &file, &header, result)) return;
  }
  // Also what a file that changed since asks for.
  reservation->Hold(PictureMemory(header, file.size(), request));
  if (outs.draw.empty() && outs.crop.empty() && outs.saliency.empty() && outs.segments.empty()) {
    RunOnSamples(request, file, result);
    return;
  }
  DecodedImage image;
  imageio::PictureMetadata metadata;
  const Status decoded = imageio::DecodeImage(file.data(), file.size(), request.maxPixels, &image, &metadata);
  if (!decoded.ok()) {
    Fail(result, decoded);
    return;
  }
  EncodeChoice choice = ChooseEncoding(request, file, &metadata);
  std::vector<uint8_t>().swap(file);
  result->decoded = true;
  result->width = image.width;
  result->height = image.height;

  // One analysis for every ratio (and the focus, which needs the map even
  // when every ratio is the picture's own).
  Analysis analysis;
  Status status = Analysis::Run(ArgbPicture(image.argb.data(), image.width, image.height),
                                request.hints, request.analysis, &analysis);
  std::vector<Crop> crops;
  if (status.ok()) status = analysis.FindCrops(request.aspects, &crops);
  // The same analysis serves every thumbnail's ratio.
  std::vector<Crop> thumbnailCrops;
  if (status.ok() && thumbnails) status = analysis.FindCrops(ThumbnailAspects(request.sizes), &thumbnailCrops);
  if (!status.ok()) {
    Fail(result, status);
    return;
  }
  result->focus = analysis.Focus();
  result->model = analysis.Model();
  NoteIgnoredBoosts(analysis, result);
  result->crops = crops;

  std::vector<PendingOutput> pending;
  const ImageFormat stdFormat = choice.standardFormat;
  if (thumbnails) {
    std::vector<Thumbnail> made;
    status = MakeThumbnails(image, request.sizes, thumbnailCrops, request.enlarge, &made, &result->notes);
    for (size_t i = 0; status.ok() && i < made.size(); ++i) {
      Thumbnail& t = made[i];
      ToSrgb(&choice, t.raster.samples.data(), t.raster.samples.size() / 3, result);
      const std::string& name = outs.crops[i];
      result->thumbnails.push_back(ThumbnailRecord{t.size, thumbnailCrops[i].rect, t.raster.width, t.raster.height,
                                                   name, t.enlarged});
      status = Encode(t.raster.View(), name, "thumbnail", request.path, choice.picture, stdFormat, &pending);
    }
  } else {
    // One file per ratio: the plan names one for each, or one for the one ratio.
    for (size_t i = 0; status.ok() && i < outs.crops.size() && i < crops.size(); ++i) {
      imageio::Raster crop = CropRaster(image, crops[i].rect);
      ToSrgb(&choice, crop.samples.data(), crop.samples.size() / 3, result);
      status = Encode(crop.View(), outs.crops[i], "crop", request.path, choice.picture, stdFormat, &pending);
    }
  }
  // Last of the pixels' readers: the overlay is drawn into them.
  if (status.ok() && !outs.draw.empty()) {
    std::vector<std::pair<CropRect, uint32_t>> borders;
    for (size_t i = 0; i < crops.size(); ++i) borders.emplace_back(crops[i].rect, DrawColour(i));
    const imageio::RasterView overlay = OverlayInPlace(&image, borders);
    // The view's samples are the picture's own spent pixels.
    ToSrgb(&choice, reinterpret_cast<uint8_t*>(image.argb.data()), image.argb.size(), result);
    status = Encode(overlay, outs.draw, "overlay", request.path, choice.picture, stdFormat, &pending);
  }
  imageio::PixelVector().swap(image.argb);
  if (status.ok() && !outs.saliency.empty()) {
    status = Encode(imageio::SaliencyRaster(analysis.Geometry().workingWidth, analysis.Geometry().workingHeight,
                                            analysis.FusedMap()).View(),
                    outs.saliency, "saliency map", request.path, choice.map, stdFormat, &pending);
  }
  if (status.ok() && !outs.segments.empty()) {
    status = Encode(imageio::SegmentRaster(analysis.Geometry().workingWidth, analysis.Geometry().workingHeight,
                                           analysis.SegmentLabels()).View(),
                    outs.segments, "segment map", request.path, choice.map, stdFormat, &pending);
  }
  if (!status.ok()) {
    Fail(result, status);
    return;
  }
  std::string& error = result->error;
  // The picture for standard output leaves the unit of files: main writes it.
  for (auto it = pending.begin(); it != pending.end(); ++it) {
    if (it->path == kStandardStream) {
      result->standardOutput = std::move(it->bytes);
      pending.erase(it);
      break;
    }
  }
  if (!CreateOutputFolders(outs, &error) || !WriteFilesAtomically(pending, &error)) return;
  result->written = outs;
  // The thumbnails are not the reported crops' pictures: they are reported
  // with their sizes.
  if (thumbnails) {
    result->written.crop.clear();
    result->written.crops.clear();
  }
  ToStoredCoordinates(result);
  result->ok = true;
}

struct NamedColour {
  uint32_t argb;
  const char* name;
};

constexpr NamedColour kDrawColours[] = {
    {BorderColour, "red"},     {0xFF00E040u, "green"},   {0xFF2080FFu, "blue"},
    {0xFFFFE000u, "yellow"},   {0xFFFF30FFu, "magenta"}, {0xFF00FFFFu, "cyan"},
    {0xFFFF8000u, "orange"},   {0xFFFFFFFFu, "white"},
};
constexpr size_t kDrawColourCount = sizeof kDrawColours / sizeof kDrawColours[0];

// Above the working memory and the file of a 24-megapixel photo.
constexpr uint64_t kLargeShare = uint64_t{64} << 20;

PictureResult Attempt(const PictureRequest& request, bool alone, bool* ranAlone) {
  PictureResult result;
  result.path = request.path;
  result.cropsAsked = request.cropsAsked;
  MemoryReservation reservation(request.budget);
  if (alone) reservation.HoldAll();
  try {
    Run(request, &reservation, &result);
  } catch (const std::bad_alloc&) {
    result.ok = false;
    Fail(&result, Status(StatusCode::kOutOfMemory, "not enough memory"));
  } catch (const std::exception& e) {
    result.ok = false;
    result.error = e.what();
  }
  if (!result.ok && result.error.empty()) result.error = "failed";
  // What a large picture freed goes back before its share does: a worker's
  // heap would keep it (a 30 MB file, say) while other workers take their
  // shares. A photo's share is mostly the library's working memory, which the
  // worker's next picture takes again: giving that back would only cost page
  // faults (a sixth more time on a folder of photos).
  if (reservation.held() > kLargeShare) ReturnFreedMemory();
  *ranAlone = reservation.alone();
  return result;
}

}  // namespace

uint32_t DrawColour(size_t index) { return kDrawColours[index % kDrawColourCount].argb; }

const char* DrawColourName(size_t index) { return kDrawColours[index % kDrawColourCount].name; }

PictureResult ProcessPicture(const PictureRequest& request) {
  bool ranAlone = false;
  PictureResult result = Attempt(request, false, &ranAlone);
  // Beside other pictures, the memory may have been theirs: once more, alone.
  if (!result.ok && !ranAlone && result.errorCode == StatusCode::kOutOfMemory) {
    result = Attempt(request, true, &ranAlone);
  }
  return result;
}

}  // namespace findrect
