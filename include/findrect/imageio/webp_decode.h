// SPDX-License-Identifier: Apache-2.0
// Decoding of WebP pictures (lossy, lossless, with or without alpha) through
// libwebp.
#ifndef FINDRECT_IMAGEIO_WEBP_DECODE_H
#define FINDRECT_IMAGEIO_WEBP_DECODE_H

#include <cstddef>
#include <cstdint>

#include "findrect/imageio/picture_metadata.h"
#include "findrect/imageio/image_decode.h"
#include "findrect/imageio/upright_sampler.h"
#include "findrect/status.h"

namespace findrect {
namespace imageio {

// Decodes a still WebP into opaque ARGB (alpha dropped, see straight_alpha.h),
// turned upright by an EXIF orientation if the file carries one; its ICC
// profile and EXIF go to *metadata when not null. An animation, corrupt or
// truncated data, or a picture over maxPixels (checked on the header, before
// any pixel is allocated) is refused (see image_decode.h for how).
Status DecodeWebp(const uint8_t* data, size_t size, uint64_t maxPixels, DecodedImage* out,
                  PictureMetadata* metadata);

// Decodes as DecodeWebp does, with its checks and failures, keeping only the
// samples of the upright picture that chooseStep asks for. libwebp writes
// the whole stored picture before any row of it can be read, so this holds
// it all the same (as ReadWebpHeader's decodesWhole says), at three bytes a
// pixel and without an upright copy. On failure *out is left empty.
// The rows go through sampler (Begin is called here, so a sampler that also
// reduces gets its copies); metadata, when not null, is kept as DecodeWebp
// keeps it.
Status DecodeSampledWebp(const uint8_t* data, size_t size, uint64_t maxPixels, const StepChooser& chooseStep,
                         UprightSampler* sampler, PictureMetadata* metadata, SampledImage* out);

// What DecodeWebp would give without decoding a pixel: the upright size (the
// EXIF orientation applied as the decoder does) and that orientation, with
// the decoder's checks and reasons for a bad header or one over maxPixels.
// The data after the header may still be bad. On failure *out is left zero.
Status ReadWebpHeader(const uint8_t* data, size_t size, uint64_t maxPixels, PictureHeader* out);

}  // namespace imageio
}  // namespace findrect

#endif  // FINDRECT_IMAGEIO_WEBP_DECODE_H
