// SPDX-License-Identifier: Apache-2.0
// Decoding of TIFF pictures through libtiff: the first page, 8-bit RGB,
// grey or palette.
#ifndef FINDRECT_IMAGEIO_TIFF_DECODE_H
#define FINDRECT_IMAGEIO_TIFF_DECODE_H

#include <cstddef>
#include <cstdint>

#include "findrect/imageio/picture_metadata.h"
#include "findrect/imageio/image_decode.h"
#include "findrect/imageio/upright_sampler.h"
#include "findrect/status.h"

namespace findrect {
namespace imageio {

// Decodes the first page of a TIFF (any compression libtiff reads, strips or
// tiles, contiguous or separate planes) into opaque ARGB turned upright by
// its Orientation tag. Accepted: grey (either polarity) or RGB with 8 bits a
// sample, extra samples dropped (alpha by the rule of straight_alpha.h: an
// associated alpha is divided out, an unassociated one leaves the colour as
// stored), and palette pictures with up to 8-bit indices. Other
// layouts, corrupt data and pictures over maxPixels (checked on the header,
// before any pixel is allocated) are refused (see image_decode.h for how). The ICC
// profile goes to *metadata when not null; the EXIF of a TIFF is part of its
// directory structure and is not kept.
Status DecodeTiff(const uint8_t* data, size_t size, uint64_t maxPixels, DecodedImage* out,
                  PictureMetadata* metadata);

// Decodes as DecodeTiff does, with its checks and failures, keeping only the
// samples of the upright picture that chooseStep asks for: contiguous strips
// are read a row at a time, tiles and separate planes a band (a row of
// tiles, a strip of each plane) at a time, so the whole picture is never
// held unless one band is all of it. On failure *out is left empty.
// The rows go through sampler (Begin is called here, so a sampler that also
// reduces gets its copies); metadata, when not null, is kept as DecodeTiff
// keeps it.
Status DecodeSampledTiff(const uint8_t* data, size_t size, uint64_t maxPixels, const StepChooser& chooseStep,
                         UprightSampler* sampler, PictureMetadata* metadata, SampledImage* out);

// What DecodeTiff would give without reading a pixel: the first page's
// upright size (its Orientation tag applied as the decoder does) and that
// orientation, with the decoder's checks and reasons for a bad directory, a
// layout it does not read or a picture over maxPixels. The strips or tiles
// may still be bad. decoderBytes is what the row reader holds at once (its
// band). On failure *out is left zero.
Status ReadTiffHeader(const uint8_t* data, size_t size, uint64_t maxPixels, PictureHeader* out);

}  // namespace imageio
}  // namespace findrect

#endif  // FINDRECT_IMAGEIO_TIFF_DECODE_H
