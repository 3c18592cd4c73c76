// SPDX-License-Identifier: Apache-2.0
// Decoding of HEIF pictures (HEIC and AVIF) through libheif.
#ifndef FINDRECT_IMAGEIO_HEIF_DECODE_H
#define FINDRECT_IMAGEIO_HEIF_DECODE_H

#include <cstddef>
#include <cstdint>

#include "findrect/imageio/picture_metadata.h"
#include "findrect/imageio/image_decode.h"
#include "findrect/imageio/upright_sampler.h"
#include "findrect/status.h"

namespace findrect {
namespace imageio {

// Decodes the primary picture of a HEIF file into opaque 8-bit ARGB with the
// file's own transformations (rotation, mirror, clean-aperture crop) applied
// by libheif, so the result is upright; the EXIF orientation of such a file
// only repeats them and is not applied again. Alpha is dropped by the rule
// of straight_alpha.h (premultiplied colour divided out first), deeper
// samples are reduced to 8 bits. The size is checked against maxPixels
// before anything is decoded. The ICC profile and EXIF go to *metadata when
// not null. Fails as image_decode.h says.
Status DecodeHeif(const uint8_t* data, size_t size, uint64_t maxPixels, DecodedImage* out,
                  PictureMetadata* metadata);

// Decodes as DecodeHeif does, with its checks and failures, keeping only the
// samples of the upright picture that chooseStep asks for. libheif decodes
// the whole picture before any row of it can be read (as ReadHeifHeader's
// decodesWhole says); the rows are sampled from its RGB picture, with no
// copy of their own. On failure *out is left empty.
// The rows go through sampler (Begin is called here, so a sampler that also
// reduces gets its copies); metadata, when not null, is kept as DecodeHeif
// keeps it.
Status DecodeSampledHeif(const uint8_t* data, size_t size, uint64_t maxPixels, const StepChooser& chooseStep,
                         UprightSampler* sampler, PictureMetadata* metadata, SampledImage* out);

// What DecodeHeif would give without decoding a pixel: the primary picture's
// size as shown (after its transforms; orientation 1), with the decoder's
// checks and reasons for a bad file structure, a picture over maxPixels or
// coded pictures larger than it declares. decodesWhole is set, and
// decoderBytes is what libheif holds beside the picture it hands over: the
// decoder's planes, its own copy and its RGB picture. The coded data may
// still be bad. On failure *out is left zero.
Status ReadHeifHeader(const uint8_t* data, size_t size, uint64_t maxPixels, PictureHeader* out);

}  // namespace imageio
}  // namespace findrect

#endif  // FINDRECT_IMAGEIO_HEIF_DECODE_H
