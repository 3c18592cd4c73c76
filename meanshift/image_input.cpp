// SPDX-License-Identifier: Apache-2.0
// Picture input: bytes to L*u*v* (or grey) features, handed to the lattice.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "meanshift/ms_image_processor.h"
#include "meanshift/fused_multiply_add.h"

namespace findrect {

namespace {

// The conversion itself, inlined into the plain and the fused-multiply-add
// entry points below.
__attribute__((always_inline)) inline void ConvertToLuv(const uint8_t* pixel, float* out) {
  // The bytes go in by position: c0 takes red's coefficients whatever it holds.
  const double c0 = pixel[0];
  const double c1 = pixel[1];
  const double c2 = pixel[2];
  const double x = FusedMultiplyAdd(c2, 0.1804, FusedMultiplyAdd(c0, 0.4125, c1 * 0.3576));
  const double y = FusedMultiplyAdd(c2, 0.0721, FusedMultiplyAdd(c0, 0.2125, c1 * 0.7154));
  const double z = FusedMultiplyAdd(c2, 0.9502, FusedMultiplyAdd(c0, 0.0193, c1 * 0.1192));
  const double yn = y / 255;
  float lStar;
  if (yn > 0.008856) {
    lStar = static_cast<float>(FusedMultiplyAdd(std::pow(yn, 1.0 / 3.0), 116.0, -16.0));
  } else {
    lStar = static_cast<float>(903.3 * yn);
  }
  const double d = FusedMultiplyAdd(z, 3.0, FusedMultiplyAdd(y, 15.0, x));
  double du;
  double dv;
  if (d == 0.0) {
    // u' = 4, v' = 0.6 for black, less the white point; L* = 0 zeroes them.
    du = 3.80215022428525;
    dv = 0.13165492334752;
  } else {
    du = 4 * x / d - 0.19784977571475;
    dv = 9 * y / d - 0.46834507665248;
  }
  const float t = 13.0f * lStar;
  out[0] = lStar;
  out[1] = static_cast<float>(t * du);
  out[2] = static_cast<float>(t * dv);
}

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define FINDRECT_FMA_CLONE 1
// The same conversion where the processor has fused multiply-add: each
// FusedMultiplyAdd (std::fma here) becomes one instruction with the same single rounding instead of
// a call into the C library. Nothing else fuses (-ffp-contract=off).
__attribute__((target("fma"))) void PixelToLuvFused(const uint8_t* pixel, float* out) {
  ConvertToLuv(pixel, out);
}
#endif

}  // namespace

void msImageProcessor::LoadImage(const uint8_t* data, int32_t imageType, int32_t height,
                                 int32_t width) {
  // Only a size that SetLattice can accept is read; any other (zero,
  // negative, or past 32 bits) reaches SetLattice unread and is refused there.
  const int64_t n = static_cast<int64_t>(height) * width;
  const bool readable =
      height > 0 && width > 0 && n <= std::numeric_limits<int32_t>::max();
  const int32_t dims = imageType == ImageColour ? 3 : 1;
  // Every feature is written before SetLattice copies them.
  WorkArray<float> ownFeatures;
  WorkArray<float>& features = loadBuffer != nullptr ? *loadBuffer : ownFeatures;
  if (readable) {
    AllocateWorkArray(features, n * dims);
    if (dims == 3) {
      // Photos repeat colours: a small direct-mapped memo of conversions
      // (the same function of the same bytes) spares most of the cube roots.
      struct Memo {
        uint32_t key;
        float luv[3];
      };
      constexpr int kMemoBits = 12;
      std::vector<Memo> memo(size_t{1} << kMemoBits, Memo{0xFFFFFFFFu, {0, 0, 0}});
      void (*convert)(const uint8_t*, float*) = PixelToLuv;
#if defined(FINDRECT_FMA_CLONE)
      if (__builtin_cpu_supports("fma")) convert = PixelToLuvFused;
#endif
      for (int64_t i = 0; i < n; ++i) {
        const uint8_t* pixel = data + 3 * i;
        float* out = features.data() + 3 * i;
        const uint32_t key = pixel[0] | (uint32_t{pixel[1]} << 8) | (uint32_t{pixel[2]} << 16);
        Memo& slot = memo[(key * 2654435761u) >> (32 - kMemoBits)];
        if (slot.key != key) {
          slot.key = key;
          convert(pixel, slot.luv);
        }
        out[0] = slot.luv[0];
        out[1] = slot.luv[1];
        out[2] = slot.luv[2];
      }
    } else {
      for (int64_t i = 0; i < n; ++i) features[static_cast<size_t>(i)] = static_cast<float>(data[i]);
    }
  }
  SetLattice(features.data(), height, width, dims);
  if (bandwidths.empty()) {
    const int32_t types[2] = {KernelUniform, KernelUniform};
    const float widths[2] = {1.0f, 1.0f};
    const int32_t sizes[2] = {2, dims};
    SetKernel(types, widths, sizes, 2);
  }
}

void msImageProcessor::PixelToLuv(const uint8_t* pixel, float* out) { ConvertToLuv(pixel, out); }

}  // namespace findrect
