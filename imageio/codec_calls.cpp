// SPDX-License-Identifier: Apache-2.0
// The codec functions of heif_decode.h, webp_decode.h, webp_encode.h,
// tiff_decode.h and colour_convert.h, as every caller of
// imageio links them: each opens its module on first use and calls the
// module's own.
#include <utility>

#include "codec_module.h"

namespace findrect {
namespace imageio {
namespace {

// The module's member called with the arguments, or why the module is not
// there: kInternal, a fault of the installation rather than of the picture.
template <typename Calls, typename Call, typename... Args>
Status CallModule(CodecModule which, const char* prefix, Call Calls::*member, Args&&... args) {
  std::string why;
  const auto* calls = static_cast<const Calls*>(LoadCodecModule(which, &why));
  if (calls == nullptr) return Status(StatusCode::kInternal, prefix + why);
  return (calls->*member)(std::forward<Args>(args)...);
}

}  // namespace

Status DecodeHeif(const uint8_t* data, size_t size, uint64_t maxPixels, DecodedImage* out,
                  PictureMetadata* metadata) {
  return CallModule(CodecModule::Heif, "HEIF: ", &HeifCalls::decode, data, size, maxPixels, out, metadata);
}

Status DecodeSampledHeif(const uint8_t* data, size_t size, uint64_t maxPixels, const StepChooser& chooseStep,
                         UprightSampler* sampler, PictureMetadata* metadata, SampledImage* out) {
  return CallModule(CodecModule::Heif, "HEIF: ", &HeifCalls::decodeSampled, data, size, maxPixels, chooseStep,
                    sampler, metadata, out);
}

Status ReadHeifHeader(const uint8_t* data, size_t size, uint64_t maxPixels, PictureHeader* out) {
  return CallModule(CodecModule::Heif, "HEIF: ", &HeifCalls::readHeader, data, size, maxPixels, out);
}

Status DecodeWebp(const uint8_t* data, size_t size, uint64_t maxPixels, DecodedImage* out,
                  PictureMetadata* metadata) {
  return CallModule(CodecModule::Webp, "WebP: ", &WebpCalls::decode, data, size, maxPixels, out, metadata);
}

Status DecodeSampledWebp(const uint8_t* data, size_t size, uint64_t maxPixels, const StepChooser& chooseStep,
                         UprightSampler* sampler, PictureMetadata* metadata, SampledImage* out) {
  return CallModule(CodecModule::Webp, "WebP: ", &WebpCalls::decodeSampled, data, size, maxPixels, chooseStep,
                    sampler, metadata, out);
}

Status ReadWebpHeader(const uint8_t* data, size_t size, uint64_t maxPixels, PictureHeader* out) {
  return CallModule(CodecModule::Webp, "WebP: ", &WebpCalls::readHeader, data, size, maxPixels, out);
}

Status EncodeWebp(const uint8_t* rgb, int32_t width, int32_t height, int quality, bool lossless,
                  const PictureMetadata& metadata, std::vector<uint8_t>* bytes) {
  return CallModule(CodecModule::Webp, "WebP encoder: ", &WebpCalls::encode, rgb, width, height, quality, lossless,
                    metadata, bytes);
}

Status DecodeTiff(const uint8_t* data, size_t size, uint64_t maxPixels, DecodedImage* out,
                  PictureMetadata* metadata) {
  return CallModule(CodecModule::Tiff, "TIFF: ", &TiffCalls::decode, data, size, maxPixels, out, metadata);
}

Status DecodeSampledTiff(const uint8_t* data, size_t size, uint64_t maxPixels, const StepChooser& chooseStep,
                         UprightSampler* sampler, PictureMetadata* metadata, SampledImage* out) {
  return CallModule(CodecModule::Tiff, "TIFF: ", &TiffCalls::decodeSampled, data, size, maxPixels, chooseStep,
                    sampler, metadata, out);
}

Status ReadTiffHeader(const uint8_t* data, size_t size, uint64_t maxPixels, PictureHeader* out) {
  return CallModule(CodecModule::Tiff, "TIFF: ", &TiffCalls::readHeader, data, size, maxPixels, out);
}

#ifdef FINDRECT_HAVE_LCMS2
Status ConvertRgbToSrgb(const std::vector<uint8_t>& icc, uint8_t* rgb, size_t count) {
  return CallModule(CodecModule::Colour, "colour conversion: ", &ColourCalls::convertRgbToSrgb, icc, rgb, count);
}
#endif

}  // namespace imageio
}  // namespace findrect
