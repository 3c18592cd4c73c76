// SPDX-License-Identifier: Apache-2.0
// The codec functions of heif_decode.h, webp_decode.h, webp_encode.h,
// tiff_decode.h, rgb_resize.h and colour_convert.h, as every caller of imageio links them:
// each opens its module on first use and calls the module's own.
#include "codec_module.h"

namespace findrect {
namespace imageio {
namespace {

// The module's calls, or null with its reason after the format's prefix.
template <typename Calls>
const Calls* Module(CodecModule which, const char* prefix, std::string* error) {
  std::string why;
  const auto* calls = static_cast<const Calls*>(LoadCodecModule(which, &why));
  if (calls == nullptr && error != nullptr) *error = prefix + why;
  return calls;
}

}  // namespace

bool DecodeHeif(const uint8_t* data, size_t size, uint64_t maxPixels, DecodedImage* out,
                PictureMetadata* metadata, std::string* error) {
  const auto* heif = Module<HeifCalls>(CodecModule::Heif, "HEIF: ", error);
  if (heif == nullptr && out != nullptr) *out = DecodedImage{};
  return heif != nullptr && heif->decode(data, size, maxPixels, out, metadata, error);
}

bool ReadHeifHeader(const uint8_t* data, size_t size, uint64_t maxPixels, PictureHeader* out, std::string* error) {
  const auto* heif = Module<HeifCalls>(CodecModule::Heif, "HEIF: ", error);
  if (heif == nullptr && out != nullptr) *out = PictureHeader{};
  return heif != nullptr && heif->readHeader(data, size, maxPixels, out, error);
}

bool DecodeWebp(const uint8_t* data, size_t size, uint64_t maxPixels, DecodedImage* out,
                PictureMetadata* metadata, std::string* error) {
  const auto* webp = Module<WebpCalls>(CodecModule::Webp, "WebP: ", error);
  if (webp == nullptr && out != nullptr) *out = DecodedImage{};
  return webp != nullptr && webp->decode(data, size, maxPixels, out, metadata, error);
}

bool DecodeSampledWebp(const uint8_t* data, size_t size, uint64_t maxPixels, const StepChooser& chooseStep,
                       SampledImage* out, std::string* error) {
  const auto* webp = Module<WebpCalls>(CodecModule::Webp, "WebP: ", error);
  if (webp == nullptr && out != nullptr) *out = SampledImage{};
  return webp != nullptr && webp->decodeSampled(data, size, maxPixels, chooseStep, out, error);
}

bool ReadWebpHeader(const uint8_t* data, size_t size, uint64_t maxPixels, PictureHeader* out, std::string* error) {
  const auto* webp = Module<WebpCalls>(CodecModule::Webp, "WebP: ", error);
  if (webp == nullptr && out != nullptr) *out = PictureHeader{};
  return webp != nullptr && webp->readHeader(data, size, maxPixels, out, error);
}

bool EncodeWebp(const uint8_t* rgb, int32_t width, int32_t height, int quality, bool lossless,
                const PictureMetadata& metadata, std::vector<uint8_t>* bytes, std::string* error) {
  const auto* webp = Module<WebpCalls>(CodecModule::Webp, "WebP encoder: ", error);
  if (webp == nullptr && bytes != nullptr) bytes->clear();
  return webp != nullptr && webp->encode(rgb, width, height, quality, lossless, metadata, bytes, error);
}

bool DecodeTiff(const uint8_t* data, size_t size, uint64_t maxPixels, DecodedImage* out,
                PictureMetadata* metadata, std::string* error) {
  const auto* tiff = Module<TiffCalls>(CodecModule::Tiff, "TIFF: ", error);
  if (tiff == nullptr && out != nullptr) *out = DecodedImage{};
  return tiff != nullptr && tiff->decode(data, size, maxPixels, out, metadata, error);
}

bool DecodeSampledTiff(const uint8_t* data, size_t size, uint64_t maxPixels, const StepChooser& chooseStep,
                       SampledImage* out, std::string* error) {
  const auto* tiff = Module<TiffCalls>(CodecModule::Tiff, "TIFF: ", error);
  if (tiff == nullptr && out != nullptr) *out = SampledImage{};
  return tiff != nullptr && tiff->decodeSampled(data, size, maxPixels, chooseStep, out, error);
}

bool ReadTiffHeader(const uint8_t* data, size_t size, uint64_t maxPixels, PictureHeader* out, std::string* error) {
  const auto* tiff = Module<TiffCalls>(CodecModule::Tiff, "TIFF: ", error);
  if (tiff == nullptr && out != nullptr) *out = PictureHeader{};
  return tiff != nullptr && tiff->readHeader(data, size, maxPixels, out, error);
}

bool ResizeRgb(const uint8_t* rgb, int32_t width, int32_t height, size_t stride, int32_t outWidth,
               int32_t outHeight, std::vector<uint8_t>* out, std::string* error) {
  const auto* resize = Module<ResizeCalls>(CodecModule::Resize, "resizing: ", error);
  return resize != nullptr && resize->resizeRgb(rgb, width, height, stride, outWidth, outHeight, out, error);
}

bool ResizeArgbToRgb(const uint32_t* argb, int32_t width, int32_t height, size_t strideInPixels,
                     int32_t outWidth, int32_t outHeight, std::vector<uint8_t>* out, std::string* error) {
  const auto* resize = Module<ResizeCalls>(CodecModule::Resize, "resizing: ", error);
  return resize != nullptr &&
         resize->resizeArgbToRgb(argb, width, height, strideInPixels, outWidth, outHeight, out, error);
}

#ifdef FINDRECT_HAVE_LCMS2
bool ConvertRgbToSrgb(const std::vector<uint8_t>& icc, uint8_t* rgb, size_t count, std::string* error) {
  const auto* colour = Module<ColourCalls>(CodecModule::Colour, "colour conversion: ", error);
  return colour != nullptr && colour->convertRgbToSrgb(icc, rgb, count, error);
}
#endif

}  // namespace imageio
}  // namespace findrect
