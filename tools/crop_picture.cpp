#include "tools/crop_picture.h"

#include <exception>
#include <filesystem>
#include <new>
#include <system_error>
#include <utility>

#include "tools/image_decode.h"
#include "tools/image_encode.h"
#include "tools/input_files.h"
#include "tools/output_file.h"
#include "tools/output_images.h"

namespace findrect {
namespace {

bool Inside(const CropRect& r, int32_t width, int32_t height) {
  // Parsing guarantees x, y >= 0, w, h >= 1 and no overflow of x + w, y + h.
  return r.x + r.width <= width && r.y + r.height <= height;
}

struct PendingOutput {
  std::string path;
  std::vector<uint8_t> bytes;
};

bool Encode(const Raster& raster, const std::string& path, const char* what,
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
  if (!FormatFromFileName(path, &format)) {
    *error = path + ": use a .png, .jpg or .jpeg name";
    return false;
  }
  PendingOutput out{path, {}};
  if (!EncodeImage(raster.View(), format, &out.bytes, error)) return false;
  pending->push_back(std::move(out));
  return true;
}

void Run(const PictureRequest& request, PictureResult* result) {
  if (!request.knownError.empty()) {
    result->error = request.knownError;
    return;
  }
  std::vector<uint8_t> file;
  if (!ReadWholeFile(request.path, &file, &result->error)) return;
  DecodedImage image;
  if (!DecodeImage(file.data(), file.size(), request.maxPixels, &image, &result->error)) return;
  std::vector<uint8_t>().swap(file);
  result->decoded = true;
  result->width = image.width;
  result->height = image.height;

  for (size_t i = 0; i < request.boosts.size(); ++i) {
    if (!Inside(request.boosts[i], image.width, image.height)) {
      result->usageError = true;
      result->error = "--boost " + request.boostTexts[i] + " lies outside the " +
                      std::to_string(image.width) + "x" + std::to_string(image.height) +
                      " picture";
      return;
    }
  }

  const OutputNames& outs = request.outputs;
  CropAnalysis analysis;
  CropRect crop{0, 0, 0, 0};
  if (!outs.saliency.empty() || !outs.segments.empty()) {
    if (!AnalyseSquareCrop(image.argb.data(), image.width, image.height, request.boosts, &analysis)) {
      result->error = "the boost rectangles were refused";
      return;
    }
    crop = analysis.crop;
  } else if (request.boosts.empty()) {
    LocateSquareCrop(image.argb.data(), image.width, image.height, &crop.x, &crop.y, &crop.width,
                     &crop.height);
  } else if (!LocateSquareCrop(image.argb.data(), image.width, image.height, request.boosts, &crop)) {
    result->error = "the boost rectangles were refused";
    return;
  }
  result->crop = crop;

  std::vector<PendingOutput> pending;
  std::string& error = result->error;
  if (!outs.draw.empty() && !Encode(OverlayRaster(image, crop), outs.draw, "overlay", request.path, &pending, &error)) return;
  if (!outs.crop.empty() && !Encode(CropRaster(image, crop), outs.crop, "crop", request.path, &pending, &error)) return;
  if (!outs.saliency.empty() &&
      !Encode(SaliencyRaster(analysis), outs.saliency, "saliency map", request.path, &pending, &error)) {
    return;
  }
  if (!outs.segments.empty() &&
      !Encode(SegmentRaster(analysis), outs.segments, "segment map", request.path, &pending, &error)) {
    return;
  }
  for (const PendingOutput& out : pending) {
    if (!WriteFileAtomically(out.path, out.bytes, &error)) return;
  }
  result->ok = true;
}

}  // namespace

PictureResult ProcessPicture(const PictureRequest& request) {
  PictureResult result;
  result.path = request.path;
  try {
    Run(request, &result);
  } catch (const std::bad_alloc&) {
    result.ok = false;
    result.error = "not enough memory";
  } catch (const std::exception& e) {
    result.ok = false;
    result.error = e.what();
  }
  if (!result.ok && result.error.empty()) result.error = "failed";
  return result;
}

}  // namespace findrect
