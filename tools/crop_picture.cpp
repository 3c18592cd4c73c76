// SPDX-License-Identifier: Apache-2.0
#include "tools/crop_picture.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <filesystem>
#include <new>
#include <system_error>
#include <utility>

#include "crop/locate_square_crop.h"
#include "findrect/imageio/image_decode.h"
#include "findrect/imageio/image_encode.h"
#include "findrect/imageio/raster.h"
#include "tools/input_files.h"
#include "tools/memory_budget.h"
#include "tools/output_file.h"
#include "tools/output_images.h"
#include "tools/output_plan.h"

namespace findrect {
namespace {

using imageio::DecodedImage;
using imageio::ImageFormat;
using imageio::Raster;
using imageio::SampledImage;
using imageio::StepChooser;

bool Inside(const CropRect& r, int32_t width, int32_t height) {
  // Parsing guarantees x, y >= 0, w, h >= 1 and no overflow of x + w, y + h.
  return r.x + r.width <= width && r.y + r.height <= height;
}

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

// Hands the crop search the working picture sampled while decoding.
class PresampledPicture final : public BgrSampler {
 public:
  explicit PresampledPicture(const SampledImage& image) : image_(image) {}
  void Sample(int32_t step, uint8_t* bgr, int32_t reducedWidth, int32_t reducedHeight,
              int32_t stride) override {
    if (step != image_.step || reducedWidth != image_.sampledWidth || reducedHeight != image_.sampledHeight) {
      mismatch_ = true;  // cannot happen: the step came from the same rule
      return;
    }
    const size_t rowBytes = static_cast<size_t>(reducedWidth) * 3;
    for (int32_t r = 0; r < reducedHeight; ++r) {
      std::memcpy(bgr + static_cast<size_t>(r) * stride, image_.bgr.data() + r * rowBytes, rowBytes);
    }
  }
  bool mismatch() const { return mismatch_; }

 private:
  const SampledImage& image_;
  bool mismatch_ = false;
};

bool BoostsFit(const PictureRequest& request, int32_t width, int32_t height, PictureResult* result) {
  for (size_t i = 0; i < request.boosts.size(); ++i) {
    if (!Inside(request.boosts[i], width, height)) {
      result->usageError = true;
      result->error = "--boost " + request.boostTexts[i] + " lies outside the " + std::to_string(width) +
                      "x" + std::to_string(height) + " picture";
      return false;
    }
  }
  return true;
}

// A picture whose short side is below the reduction step has no crop (the
// library's 0 x 0 answer). That is a failure whether or not an output was
// asked for, so that no script takes an empty square for a crop.
bool HasCrop(const CropRect& crop, int32_t width, int32_t height, std::string* error) {
  if (crop.width > 0 && crop.height > 0) return true;
  *error = "too small to crop: the short side of " + std::to_string(std::min(width, height)) +
           " pixels is below the reduction step of " + std::to_string(int32_t{1} << ReductionShift(width, height));
  return false;
}

// Only the crop is asked for: the search reads nothing but its working
// picture, which is taken while decoding, so the full pixels are never held.
// The same checks, failures and crop as the full path. False, with *result
// untouched, if the search asked for other samples than were taken.
bool RunOnSamples(const PictureRequest& request, const std::vector<uint8_t>& file, PictureResult* result) {
  // The search's own rule: a square picture is answered without samples.
  const StepChooser chooseStep = [](int32_t width, int32_t height) {
    return width == height ? 0 : int32_t{1} << ReductionShift(width, height);
  };
  SampledImage samples;
  PictureResult out = *result;
  if (!imageio::DecodeSampledImage(file.data(), file.size(), request.maxPixels, chooseStep, &samples, &out.error)) {
    *result = std::move(out);
    return true;
  }
  out.decoded = true;
  out.width = samples.width;
  out.height = samples.height;
  if (!BoostsFit(request, samples.width, samples.height, &out)) {
    *result = std::move(out);
    return true;
  }
  PresampledPicture sampler(samples);
  // The boosts lie inside the picture with both sides at least 1, as
  // LocateSquareCrop requires before it runs this search.
  out.crop = SearchSquareCrop(sampler, samples.width, samples.height, request.boosts, nullptr);
  if (sampler.mismatch()) return false;
  out.ok = HasCrop(out.crop, out.width, out.height, &out.error);
  *result = std::move(out);
  return true;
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
  if (!BoostsFit(request, header.width, header.height, result)) return;
  if ((std::min(header.width, header.height) >> ReductionShift(header.width, header.height)) == 0) {
    HasCrop(CropRect{0, 0, 0, 0}, header.width, header.height, &result->error);
    return;
  }
  reservation->Hold(PictureMemory(header, file.size(), outs));
  if (outs.draw.empty() && outs.crop.empty() && outs.saliency.empty() && outs.segments.empty() &&
      RunOnSamples(request, file, result)) {
    return;
  }
  DecodedImage image;
  if (!imageio::DecodeImage(file.data(), file.size(), request.maxPixels, &image, &result->error)) return;
  std::vector<uint8_t>().swap(file);
  result->decoded = true;
  result->width = image.width;
  result->height = image.height;

  if (!BoostsFit(request, image.width, image.height, result)) return;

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
  if (!HasCrop(crop, image.width, image.height, &result->error)) return;

  std::vector<PendingOutput> pending;
  std::string& error = result->error;
  if (!outs.crop.empty() && !Encode(CropRaster(image, crop).View(), outs.crop, "crop", request.path, &pending, &error)) return;
  // Last of the pixels' readers: the overlay is drawn into them.
  if (!outs.draw.empty() && !Encode(OverlayInPlace(&image, crop), outs.draw, "overlay", request.path, &pending, &error)) return;
  imageio::PixelVector().swap(image.argb);
  if (!outs.saliency.empty() &&
      !Encode(imageio::SaliencyRaster(analysis.workingWidth, analysis.workingHeight, analysis.fusedMap).View(), outs.saliency, "saliency map", request.path, &pending, &error)) {
    return;
  }
  if (!outs.segments.empty() &&
      !Encode(imageio::SegmentRaster(analysis.workingWidth, analysis.workingHeight, analysis.segmentLabels).View(), outs.segments, "segment map", request.path, &pending, &error)) {
    return;
  }
  if (!CreateOutputFolders(outs, &error) || !WriteFilesAtomically(pending, &error)) return;
  result->ok = true;
}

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

PictureResult ProcessPicture(const PictureRequest& request) {
  bool ranAlone = false;
  PictureResult result = Attempt(request, false, &ranAlone);
  // Beside other pictures, the memory may have been theirs: once more, alone.
  if (!result.ok && !ranAlone && IsMemoryFailure(result.error)) result = Attempt(request, true, &ranAlone);
  return result;
}

}  // namespace findrect
