// SPDX-License-Identifier: Apache-2.0
#include "tools/crop_picture.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <filesystem>
#include <new>
#include <system_error>
#include <utility>

#include "findrect/imageio/image_decode.h"
#include "findrect/imageio/image_encode.h"
#include "findrect/imageio/raster.h"
#include "tools/input_files.h"
#include "tools/memory_budget.h"
#include "tools/output_file.h"
#include "tools/output_images.h"

namespace findrect {
namespace {

using imageio::DecodedImage;
using imageio::ImageFormat;
using imageio::Raster;
using imageio::SampledImage;
using imageio::StepChooser;

using PendingOutput = OutputBytes;

bool Encode(const imageio::RasterView& raster, const std::string& path, const char* what,
            const std::string& input, std::vector<PendingOutput>* pending, std::string* error) {
  if (path.empty()) return true;
  std::error_code ec;
  if (std::filesystem::equivalent(path, input, ec)) {
    *error = "the " + std::string(what) + " " + path + " would replace the picture itself";
    return false;
  }
  if (raster.width < 1 || raster.height < 1) {
    *error = std::string("no ") + what + " to write: the picture is too small";
    return false;
  }
  ImageFormat format = ImageFormat::Png;
  if (!imageio::FormatFromFileName(path, &format)) {
    *error = path + ": use a .png, .jpg or .jpeg name";
    return false;
  }
  PendingOutput out{path, {}};
  if (!imageio::EncodeImage(raster, format, &out.bytes, error)) return false;
  pending->push_back(std::move(out));
  return true;
}

Hints BoostHints(const std::vector<CropRect>& boosts) {
  Hints hints;
  for (const CropRect& b : boosts) hints.boosts.push_back(Boost{b, 1.0});
  return hints;
}

// A picture whose short side is below the reduction step has no crop (the
// library's 0 x 0 answer). That is a failure whether or not an output was
// asked for, so that no script takes an empty square for a crop.
bool HasCrops(const std::vector<Crop>& crops, int32_t width, int32_t height, std::string* error) {
  bool all = true;
  for (const Crop& c : crops) all = all && c.rect.width > 0 && c.rect.height > 0;
  if (all) return true;
  *error = "too small to crop: the short side of " + std::to_string(std::min(width, height)) +
           " pixels is below the reduction step of " + std::to_string(WorkingGeometryFor(width, height).step);
  return false;
}

// The samples taken while decoding, handed to the analysis as the rows it
// asks for: row r x step comes back with pixel c x step in place (the
// columns between are never read), one scratch row at a time.
RowSource SampledRows(const SampledImage& samples, std::vector<uint8_t>* scratch) {
  RowSource source;
  source.width = samples.width;
  source.height = samples.height;
  source.format = PixelFormat::kRgb8;
  scratch->assign(static_cast<size_t>(samples.width) * 3, 0);
  source.readRow = [&samples, scratch](int32_t row, const void** data) {
    const int32_t r = row / samples.step;
    if (row % samples.step != 0 || r >= samples.sampledHeight) {
      return Status(StatusCode::kInternal, "row " + std::to_string(row) + " was not sampled");
    }
    const uint8_t* in = samples.rgb.data() + static_cast<size_t>(r) * static_cast<size_t>(samples.sampledWidth) * 3;
    for (int32_t c = 0; c < samples.sampledWidth; ++c) {
      std::memcpy(scratch->data() + static_cast<size_t>(c) * static_cast<size_t>(samples.step) * 3, in + 3 * c, 3);
    }
    *data = scratch->data();
    return Status::Ok();
  };
  return source;
}

// Only the crop is asked for: the analysis reads nothing but the pixels
// WorkingGeometryFor names, which are taken while decoding, so the full
// pixels are never held. The same checks, failures and crop as the full path.
void RunOnSamples(const PictureRequest& request, const std::vector<uint8_t>& file, PictureResult* result) {
  const StepChooser chooseStep = [](int32_t width, int32_t height) {
    return WorkingGeometryFor(width, height).step;
  };
  SampledImage samples;
  if (!imageio::DecodeSampledImage(file.data(), file.size(), request.maxPixels, chooseStep, &samples,
                                   &result->error)) {
    return;
  }
  result->decoded = true;
  result->width = samples.width;
  result->height = samples.height;
  std::vector<uint8_t> scratch;
  Analysis analysis;
  Status status = Analysis::Run(SampledRows(samples, &scratch), BoostHints(request.boosts), &analysis);
  if (status.ok()) status = analysis.FindCrops(request.aspects, &result->crops);
  if (!status.ok()) {
    result->error = status.message();
    return;
  }
  result->focus = analysis.Focus();
  result->ok = HasCrops(result->crops, result->width, result->height, &result->error);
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
  Status status = Analysis::Run(none, BoostHints(request.boosts), &analysis);
  if (status.ok()) status = analysis.FindCrops(request.aspects, &result->crops);
  if (!status.ok()) {
    result->error = status.message();
    return;
  }
  result->focus = analysis.Focus();
  result->ok = HasCrops(result->crops, width, height, &result->error);
}

void Run(const PictureRequest& request, MemoryReservation* reservation, PictureResult* result) {
  if (!request.knownError.empty()) {
    result->error = request.knownError;
    return;
  }
  std::vector<uint8_t> file;
  if (!ReadPictureFile(request.path, &file, &result->error, reservation)) return;
  const OutputNames& outs = request.outputs;
  // What the header answers costs no pixel memory: a 65-byte file may claim
  // a quarter of a billion pixels.
  imageio::PictureHeader header;
  if (!imageio::ReadPictureHeader(file.data(), file.size(), request.maxPixels, &header, &result->error)) return;
  result->decoded = true;
  result->width = header.width;
  result->height = header.height;
  const WorkingGeometry geometry = WorkingGeometryFor(header.width, header.height);
  if (geometry.workingWidth == 0 || geometry.workingHeight == 0) {
    AnswerFromHeader(request, header.width, header.height, result);
    return;
  }
  reservation->Hold(PictureMemory(header, file.size(), outs));
  if (outs.draw.empty() && outs.crop.empty() && outs.saliency.empty() && outs.segments.empty()) {
    RunOnSamples(request, file, result);
    return;
  }
  DecodedImage image;
  if (!imageio::DecodeImage(file.data(), file.size(), request.maxPixels, &image, &result->error)) return;
  std::vector<uint8_t>().swap(file);
  result->decoded = true;
  result->width = image.width;
  result->height = image.height;

  // One analysis for every ratio (and the focus, which needs the map even
  // when every ratio is the picture's own).
  Analysis analysis;
  Status status = Analysis::Run(ArgbPicture(image.argb.data(), image.width, image.height),
                                BoostHints(request.boosts), &analysis);
  std::vector<Crop> crops;
  if (status.ok()) status = analysis.FindCrops(request.aspects, &crops);
  if (!status.ok()) {
    result->error = status.message();
    return;
  }
  result->focus = analysis.Focus();
  result->crops = crops;
  if (!HasCrops(crops, image.width, image.height, &result->error)) return;

  std::vector<PendingOutput> pending;
  std::string& error = result->error;
  // The command line allows --crop with one ratio only.
  if (!outs.crop.empty() &&
      !Encode(CropRaster(image, crops[0].rect).View(), outs.crop, "crop", request.path, &pending, &error)) {
    return;
  }
  // Last of the pixels' readers: the overlay is drawn into them.
  if (!outs.draw.empty()) {
    std::vector<std::pair<CropRect, uint32_t>> borders;
    for (size_t i = 0; i < crops.size(); ++i) borders.emplace_back(crops[i].rect, DrawColour(i));
    if (!Encode(OverlayInPlace(&image, borders), outs.draw, "overlay", request.path, &pending, &error)) return;
  }
  imageio::PixelVector().swap(image.argb);
  if (!outs.saliency.empty() &&
      !Encode(imageio::SaliencyRaster(analysis.Geometry().workingWidth, analysis.Geometry().workingHeight,
                                     analysis.FusedMap()).View(), outs.saliency, "saliency map", request.path, &pending, &error)) {
    return;
  }
  if (!outs.segments.empty() &&
      !Encode(imageio::SegmentRaster(analysis.Geometry().workingWidth, analysis.Geometry().workingHeight,
                                    analysis.SegmentLabels()).View(), outs.segments, "segment map", request.path, &pending, &error)) {
    return;
  }
  if (!WriteFilesAtomically(pending, &error)) return;
  result->written = outs;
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

// The decoders say so in words; libjpeg as "Insufficient memory".
bool IsMemoryFailure(const std::string& error) {
  return error.find("not enough memory") != std::string::npos ||
         error.find("Insufficient memory") != std::string::npos;
}

PictureResult Attempt(const PictureRequest& request, bool alone, bool* ranAlone) {
  PictureResult result;
  result.path = request.path;
  MemoryReservation reservation(request.budget);
  if (alone) reservation.HoldAll();
  try {
    Run(request, &reservation, &result);
  } catch (const std::bad_alloc&) {
    result.ok = false;
    result.error = "not enough memory";
  } catch (const std::exception& e) {
    result.ok = false;
    result.error = e.what();
  }
  if (!result.ok && result.error.empty()) result.error = "failed";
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
  if (!result.ok && !ranAlone && IsMemoryFailure(result.error)) result = Attempt(request, true, &ranAlone);
  return result;
}

}  // namespace findrect
