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
#include "findrect/imageio/crop_resample.h"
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
// with status; false, the picture failed, when it or a ratio was refused.
bool TakeFindings(const PictureRequest& request, const Analysis& analysis, Status status, PictureResult* result) {
  if (status.ok()) status = analysis.FindCrops(request.aspects, &result->crops);
  if (!status.ok()) {
    Fail(result, status);
    return false;
  }
  result->focus = analysis.Focus();
  result->model = analysis.Model();
  NoteIgnoredBoosts(analysis, result);
  // A ratio with no crop in this picture (a square of 2000 x 3) was the
  // library's refusal above: every crop here has an area.
  return true;
}

bool WritesPictures(const OutputNames& outs) {
  return !outs.draw.empty() || !outs.crop.empty() || !outs.saliency.empty() || !outs.segments.empty();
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
  if (!TakeFindings(request, analysis, status, result)) return;
  ToStoredCoordinates(result);
  result->ok = true;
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

// Plan: the memory the picture's work takes, held in the budget before any
// pixel is decoded. False when the file, let go while waiting for a share,
// cannot be read again.
bool HoldPictureMemory(const PictureRequest& request, MemoryReservation* reservation, std::vector<uint8_t>* file,
                       imageio::PictureHeader* header, PictureResult* result) {
  const uint64_t need = PictureMemory(*header, file->size(), request);
  if (!reservation->TryHold(need) && request.path != kStandardStream) {
    // Hold gives the file's share back while it waits for the picture's, so
    // waiting with the file in memory would keep it outside the budget (15
    // workers, 15 files): it is let go, and read again under the share.
    std::vector<uint8_t>().swap(*file);
    ReturnFreedMemory();
    reservation->Hold(need);
    if (!ReadPicture(request, nullptr, file, header, result)) return false;
  }
  // Also what a file that changed since asks for.
  reservation->Hold(PictureMemory(*header, file->size(), request));
  return true;
}

// A picture as decoded for what it writes, and how that is encoded. choice
// points into metadata: the whole is made in place and never moved.
struct DecodedPicture {
  DecodedImage image;                          // the full pixels, when whole
  std::vector<imageio::ReducedImage> reduced;  // else, for thumbnails: a reduced copy a factor
  imageio::PictureMetadata metadata;
  EncodeChoice choice;
  bool whole = false;
};

// The analysis and what it found: every ratio's crop and, with --size,
// every thumbnail's.
struct AnalysedPicture {
  Analysis analysis;
  std::vector<Crop> crops;
  std::vector<Crop> thumbnailCrops;
};

// Decode and analyse: one analysis for every ratio and every thumbnail (and
// the focus, which needs the map even when every ratio is the picture's
// own). Only the overlay and a crop at full size need the whole picture,
// decoded and then analysed. Anything else (the crops' places alone, the
// maps, thumbnails) is analysed from the rows sampled while decoding, a pass
// that also keeps, for thumbnails, a reduced copy of the picture for each
// factor their sizes ask: the full pixels are never held. The file's bytes
// are let go.
bool DecodeAndAnalyse(const PictureRequest& request, std::vector<uint8_t>* file, DecodedPicture* picture,
                      AnalysedPicture* analysed, PictureResult* result) {
  const OutputNames& outs = request.outputs;
  const bool thumbnails = !request.sizes.empty() && !outs.crop.empty();
  picture->whole = !outs.draw.empty() || (!outs.crop.empty() && !thumbnails);
  Status status;
  if (picture->whole) {
    const Status decoded =
        imageio::DecodeImage(file->data(), file->size(), request.maxPixels, &picture->image, &picture->metadata);
    if (!decoded.ok()) {
      Fail(result, decoded);
      return false;
    }
    result->width = picture->image.width;
    result->height = picture->image.height;
    status = Analysis::Run(ArgbPicture(picture->image.argb.data(), picture->image.width, picture->image.height),
                           request.hints, request.analysis, &analysed->analysis);
  } else {
    imageio::SampledExtras extras;
    if (thumbnails) {
      extras.reduced = &picture->reduced;
      const std::vector<ThumbnailSize> sizes = request.sizes;
      extras.chooseFactor = [sizes](int32_t width, int32_t height) {
        return imageio::ThumbnailReductions(width, height, sizes);
      };
    }
    if (WritesPictures(outs)) extras.metadata = &picture->metadata;
    int32_t width = 0, height = 0;
    status = imageio::AnalyseSampledPicture(file->data(), file->size(), request.maxPixels, request.hints,
                                            request.analysis, nullptr, extras, &analysed->analysis, &width, &height);
    if (width == 0) {
      Fail(result, status);
      return false;
    }
    result->width = width;
    result->height = height;
  }
  picture->choice = ChooseEncoding(request, *file, &picture->metadata);
  std::vector<uint8_t>().swap(*file);
  result->decoded = true;
  if (!TakeFindings(request, analysed->analysis, status, result)) return false;
  analysed->crops = result->crops;  // upright until the report turns them
  if (thumbnails) {
    status = analysed->analysis.FindCrops(ThumbnailAspects(request.sizes), &analysed->thumbnailCrops);
    if (!status.ok()) {
      Fail(result, status);
      return false;
    }
  }
  return true;
}

// Thumbnail: each size's crop resized to it, encoded to its file.
Status EncodeThumbnails(const PictureRequest& request, DecodedPicture* picture, const AnalysedPicture& analysed,
                        std::vector<PendingOutput>* pending, PictureResult* result) {
  std::vector<Thumbnail> made;
  const ThumbnailSource source{picture->whole ? &picture->image : nullptr,
                               picture->whole ? nullptr : &picture->reduced};
  Status status =
      MakeThumbnails(source, request.sizes, analysed.thumbnailCrops, request.enlarge, &made, &result->notes);
  for (size_t i = 0; status.ok() && i < made.size(); ++i) {
    Thumbnail& t = made[i];
    ToSrgb(&picture->choice, t.raster.samples.data(), t.raster.samples.size() / 3, result);
    const std::string& name = request.outputs.crops[i];
    result->thumbnails.push_back(ThumbnailRecord{t.size, analysed.thumbnailCrops[i].rect, t.raster.width,
                                                 t.raster.height, name, t.enlarged});
    status = Encode(t.raster.View(), name, "thumbnail", request.path, picture->choice.picture,
                    picture->choice.standardFormat, pending);
  }
  return status;
}

// Crop: each ratio's crop at full size, to its file (the plan names one for
// each ratio, or one for the one ratio).
Status EncodeCrops(const PictureRequest& request, DecodedPicture* picture, const AnalysedPicture& analysed,
                   std::vector<PendingOutput>* pending, PictureResult* result) {
  Status status;
  for (size_t i = 0; status.ok() && i < request.outputs.crops.size() && i < analysed.crops.size(); ++i) {
    imageio::Raster crop = CropRaster(picture->image, analysed.crops[i].rect);
    ToSrgb(&picture->choice, crop.samples.data(), crop.samples.size() / 3, result);
    status = Encode(crop.View(), request.outputs.crops[i], "crop", request.path, picture->choice.picture,
                    picture->choice.standardFormat, pending);
  }
  return status;
}

// The overlay, the last of the pixels' readers: the borders are drawn into
// them, which are then spent.
Status EncodeOverlay(const PictureRequest& request, DecodedPicture* picture, const AnalysedPicture& analysed,
                     std::vector<PendingOutput>* pending, PictureResult* result) {
  std::vector<std::pair<CropRect, uint32_t>> borders;
  for (size_t i = 0; i < analysed.crops.size(); ++i) borders.emplace_back(analysed.crops[i].rect, DrawColour(i));
  const imageio::RasterView overlay = OverlayInPlace(&picture->image, borders);
  ToSrgb(&picture->choice, reinterpret_cast<uint8_t*>(picture->image.argb.data()), picture->image.argb.size(),
         result);
  return Encode(overlay, request.outputs.draw, "overlay", request.path, picture->choice.picture,
                picture->choice.standardFormat, pending);
}

// The maps, at the working size, from the analysis alone.
Status EncodeMaps(const PictureRequest& request, const DecodedPicture& picture, const AnalysedPicture& analysed,
                  std::vector<PendingOutput>* pending) {
  const OutputNames& outs = request.outputs;
  const WorkingGeometry& g = analysed.analysis.Geometry();
  Status status;
  if (!outs.saliency.empty()) {
    status = Encode(imageio::SaliencyRaster(g.workingWidth, g.workingHeight, analysed.analysis.FusedMap()).View(),
                    outs.saliency, "saliency map", request.path, picture.choice.map,
                    picture.choice.standardFormat, pending);
  }
  if (status.ok() && !outs.segments.empty()) {
    status = Encode(imageio::SegmentRaster(g.workingWidth, g.workingHeight, analysed.analysis.SegmentLabels()).View(),
                    outs.segments, "segment map", request.path, picture.choice.map,
                    picture.choice.standardFormat, pending);
  }
  return status;
}

// Every output encoded, in memory, none written yet: the thumbnails or the
// crops, the overlay, then (the pixels let go) the maps.
bool EncodeOutputs(const PictureRequest& request, DecodedPicture* picture, const AnalysedPicture& analysed,
                   std::vector<PendingOutput>* pending, PictureResult* result) {
  const OutputNames& outs = request.outputs;
  Status status = !outs.crop.empty() && !request.sizes.empty()
                      ? EncodeThumbnails(request, picture, analysed, pending, result)
                      : EncodeCrops(request, picture, analysed, pending, result);
  if (status.ok() && !outs.draw.empty()) status = EncodeOverlay(request, picture, analysed, pending, result);
  imageio::PixelVector().swap(picture->image.argb);
  std::vector<imageio::ReducedImage>().swap(picture->reduced);
  if (status.ok()) status = EncodeMaps(request, *picture, analysed, pending);
  if (!status.ok()) Fail(result, status);
  return status.ok();
}

// Write: the picture's files as one unit, the one for standard output
// handed to the caller (main writes it).
bool WriteOutputs(const PictureRequest& request, std::vector<PendingOutput>* pending, PictureResult* result) {
  for (auto it = pending->begin(); it != pending->end(); ++it) {
    if (it->path == kStandardStream) {
      result->standardOutput = std::move(it->bytes);
      pending->erase(it);
      break;
    }
  }
  if (!CreateOutputFolders(request.outputs, &result->error) || !WriteFilesAtomically(*pending, &result->error)) {
    return false;
  }
  result->written = request.outputs;
  // The thumbnails are not the reported crops' pictures: they are reported
  // with their sizes.
  if (!request.sizes.empty()) {
    result->written.crop.clear();
    result->written.crops.clear();
  }
  return true;
}

// One picture, top to bottom: read the file and its header (which answers a
// picture too small to analyse), hold the memory its work takes, decode and
// analyse it, encode the thumbnails or crops, the overlay and the maps, and
// write them as one unit.
void Run(const PictureRequest& request, MemoryReservation* reservation, PictureResult* result) {
  if (!request.knownError.empty()) {
    result->error = request.knownError;
    return;
  }
  std::vector<uint8_t> file;
  imageio::PictureHeader header;
  if (!ReadPicture(request, reservation, &file, &header, result)) return;
  const WorkingGeometry geometry = WorkingGeometryFor(header.width, header.height);
  if (geometry.workingWidth == 0 || geometry.workingHeight == 0) {
    AnswerFromHeader(request, header.width, header.height, result);
    return;
  }
  if (!HoldPictureMemory(request, reservation, &file, &header, result)) return;
  DecodedPicture picture;
  AnalysedPicture analysed;
  if (!DecodeAndAnalyse(request, &file, &picture, &analysed, result)) return;
  std::vector<PendingOutput> pending;
  if (!EncodeOutputs(request, &picture, analysed, &pending, result)) return;
  if (!WriteOutputs(request, &pending, result)) return;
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
