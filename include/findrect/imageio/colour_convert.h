// SPDX-License-Identifier: Apache-2.0
// Converting a picture's colours from its embedded ICC profile to sRGB
// (lcms2), for outputs that are to carry no profile.
#ifndef FINDRECT_IMAGEIO_COLOUR_CONVERT_H
#define FINDRECT_IMAGEIO_COLOUR_CONVERT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "findrect/status.h"

namespace findrect {
namespace imageio {

// Turns pixels R, G, B samples (3 bytes a pixel, count pixels) described by
// the RGB ICC profile icc into sRGB, in place, with the perceptual intent.
// An empty profile means sRGB already: nothing changes. kInvalidArgument,
// the samples untouched, when the profile cannot be read or is not an RGB
// one (a CMYK or grey profile describes other samples than these).
Status ConvertRgbToSrgb(const std::vector<uint8_t>& icc, uint8_t* rgb, size_t count);

}  // namespace imageio
}  // namespace findrect

#endif  // FINDRECT_IMAGEIO_COLOUR_CONVERT_H
