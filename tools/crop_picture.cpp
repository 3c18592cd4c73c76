// SPDX-License-Identifier: Apache-2.0
#include "tools/crop_picture.h"

#include <cstring>
#include <exception>
#include <filesystem>
#include <new>
#include <system_error>
#include <utility>

#include "crop/locate_square_crop.h"
#include "findrect/imageio/exif_rewrite.h"
#include "findrect/imageio/format_sniff.h"
#include "findrect/imageio/image_decode.h"
#include "findrect/imageio/image_encode.h"
#include "findrect/imageio/raster.h"
#include "tools/input_files.h"
#include "tools/output_file.h"
#include "tools/output_images.h"
#include "tools/standard_input.h"
#include "tools/thumbnails.h"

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

struct PendingOutput {
  std::string path;
  std::vector<uint8_t> bytes;
};

// How a picture's outputs are encoded: the format of a "-" output (the
// input's own where it can be written, else JPEG) and the options, whose
// metadata only pictures of the photo carry, not the maps.
struct EncodeChoice {
  ImageFormat standardFormat = ImageFormat::Jpeg;
  imageio::EncodeOptions picture;
  imageio::EncodeOptions map;
};

bool Encode(const Raster& raster, const std::string& path, const char* what, const std::string& input,
            const imageio::EncodeOptions& options, ImageFormat standardFormat, std::vector<PendingOutput>* pending,
            std::string* error) {
  if (path.empty()) return true;
  std::error_code ec;
  const bool standardOutput = path == kStandardStream;
  if (!standardOutput && std::filesystem::equivalent(path, input, ec)) {
    *error = "the " + std::string(what) + " " + path + " would replace the picture itself";
    return false;
  }
  if (raster.width < 1 || raster.height < 1) {
    *error = std::string("no ") + what + " to write: the picture is too small";
    return false;
  }
  ImageFormat format = standardFormat;
  if (!standardOutput && !imageio::FormatFromFileName(path, &format)) {
    *error = path + ": use a .png, .jpg, .jpeg or .webp name";
    return false;
  }
  PendingOutput out{path, {}};
  if (!imageio::EncodeImage(raster.View(), format, options, &out.bytes, error)) return false;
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
  out.ok = true;
  *result = std::move(out);
  return true;
}

// The outputs' settings. The ICC profile always goes into pictures of the
// photo so that their colours stay; EXIF only with --keep-metadata, made to
// say upright since the pixels are. *metadata is trimmed to what is kept.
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
  choice.picture.quality = request.quality;
  choice.picture.progressive = request.progressive;
  choice.picture.lossless = request.lossless;
  choice.picture.metadata = metadata;
  choice.map = choice.picture;
  choice.map.metadata = nullptr;
  return choice;
}

void Run(const PictureRequest& request, PictureResult* result) {
  if (!request.knownError.empty()) {
    result->error = request.knownError;
    return;
  }
  std::vector<uint8_t> file;
  // A picture within the pixel limit is far smaller than 8 bytes a pixel.
  const uint64_t mostBytes = request.maxPixels * 8 + (uint64_t{1} << 20);
  if (request.path == kStandardStream ? !ReadStandardInput(mostBytes, &file, &result->error)
                                      : !ReadWholeFile(request.path, &file, &result->error)) {
    return;
  }
  const OutputNames& outs = request.outputs;
  const bool thumbnails = !request.sizes.empty() && !outs.crop.empty();
  if (outs.draw.empty() && outs.crop.empty() && outs.saliency.empty() && outs.segments.empty() &&
      RunOnSamples(request, file, result)) {
    return;
  }
  DecodedImage image;
  imageio::PictureMetadata metadata;
  if (!imageio::DecodeImage(file.data(), file.size(), request.maxPixels, &image, &metadata, &result->error)) {
    return;
  }
  const EncodeChoice choice = ChooseEncoding(request, file, &metadata);
  std::vector<uint8_t>().swap(file);
  result->decoded = true;
  result->width = image.width;
  result->height = image.height;

  if (!BoostsFit(request, image.width, image.height, result)) return;

  CropAnalysis analysis;
  CropRect crop{0, 0, 0, 0};
  if (!outs.saliency.empty() || !outs.segments.empty() || thumbnails) {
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
  const ImageFormat stdFormat = choice.standardFormat;
  if (!outs.draw.empty() &&
      !Encode(OverlayRaster(image, crop), outs.draw, "overlay", request.path, choice.picture, stdFormat, &pending, &error)) {
    return;
  }
  if (thumbnails) {
    std::vector<Thumbnail> made;
    if (!MakeThumbnails(image, analysis, request.sizes, request.upscale, &made, &result->notes, &error)) return;
    for (const Thumbnail& t : made) {
      const std::string name = ThumbnailName(outs.crop, t.size, request.sizes.size() > 1);
      if (!Encode(t.raster, name, "thumbnail", request.path, choice.picture, stdFormat, &pending, &error)) return;
    }
  } else if (!outs.crop.empty() &&
             !Encode(CropRaster(image, crop), outs.crop, "crop", request.path, choice.picture, stdFormat, &pending, &error)) {
    return;
  }
  if (!outs.saliency.empty() &&
      !Encode(imageio::SaliencyRaster(analysis.workingWidth, analysis.workingHeight, analysis.fusedMap), outs.saliency,
              "saliency map", request.path, choice.map, stdFormat, &pending, &error)) {
    return;
  }
  if (!outs.segments.empty() &&
      !Encode(imageio::SegmentRaster(analysis.workingWidth, analysis.workingHeight, analysis.segmentLabels),
              outs.segments, "segment map", request.path, choice.map, stdFormat, &pending, &error)) {
    return;
  }
  for (PendingOutput& out : pending) {
    if (out.path == kStandardStream) {
      result->standardOutput = std::move(out.bytes);  // main writes it, in the results' thread
    } else if (!WriteFileAtomically(out.path, out.bytes, &error)) {
      return;
    }
  }
  result->ok = true;
}

}  // namespace

std::string ThumbnailName(const std::string& name, const ThumbnailSize& size, bool severalSizes) {
  const std::string text = std::to_string(size.width) + "x" + std::to_string(size.height);
  const size_t at = name.find("{size}");
  if (at != std::string::npos) {
    std::string out = name;
    for (size_t p = at; p != std::string::npos; p = out.find("{size}", p + text.size())) out.replace(p, 6, text);
    return out;
  }
  if (!severalSizes || name == kStandardStream) return name;
  const size_t slash = name.find_last_of('/');
  const size_t dot = name.find_last_of('.');
  const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
  return hasExtension ? name.substr(0, dot) + "-" + text + name.substr(dot) : name + "-" + text;
}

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
