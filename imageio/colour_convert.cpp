// SPDX-License-Identifier: Apache-2.0
#include "findrect/imageio/colour_convert.h"

#include <lcms2.h>

#include <memory>

namespace findrect {
namespace imageio {
namespace {

// Each call has its own lcms2 context: no state is shared between threads.
struct ContextDeleter {
  void operator()(cmsContext c) const { cmsDeleteContext(c); }
};
struct ProfileDeleter {
  void operator()(void* p) const { cmsCloseProfile(p); }
};
struct TransformDeleter {
  void operator()(void* t) const { cmsDeleteTransform(t); }
};

}  // namespace

Status ConvertRgbToSrgb(const std::vector<uint8_t>& icc, uint8_t* rgb, size_t count) {
  if (icc.empty() || count == 0) return Status::Ok();
  auto refuse = [](const char* why) { return Status(StatusCode::kInvalidArgument, why); };
  // A context is only memory.
  std::unique_ptr<_cmsContext_struct, ContextDeleter> context(cmsCreateContext(nullptr, nullptr));
  if (!context) return Status(StatusCode::kOutOfMemory, "cannot start the colour conversion");
  std::unique_ptr<void, ProfileDeleter> from(
      icc.size() > 0xFFFFFFFFu
          ? nullptr
          : cmsOpenProfileFromMemTHR(context.get(), icc.data(), static_cast<cmsUInt32Number>(icc.size())));
  if (!from) return refuse("its colour profile cannot be read");
  if (cmsGetColorSpace(from.get()) != cmsSigRgbData) return refuse("its colour profile is not an RGB one");
  std::unique_ptr<void, ProfileDeleter> to(cmsCreate_sRGBProfileTHR(context.get()));
  std::unique_ptr<void, TransformDeleter> transform(
      to ? cmsCreateTransformTHR(context.get(), from.get(), TYPE_RGB_8, to.get(), TYPE_RGB_8, INTENT_PERCEPTUAL, 0)
         : nullptr);
  if (!transform) return refuse("its colour profile cannot be converted to sRGB");
  // In place, a block of rows' worth at a time (lcms2 takes a 32-bit count).
  constexpr size_t kBlock = size_t{1} << 20;
  for (size_t done = 0; done < count; done += kBlock) {
    const size_t n = count - done < kBlock ? count - done : kBlock;
    cmsDoTransform(transform.get(), rgb + 3 * done, rgb + 3 * done, static_cast<cmsUInt32Number>(n));
  }
  return Status::Ok();
}

}  // namespace imageio
}  // namespace findrect
