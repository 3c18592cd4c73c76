// SPDX-License-Identifier: Apache-2.0
// Making a picture's EXIF fit the upright output it is copied into.
#ifndef FINDRECT_IMAGEIO_EXIF_REWRITE_H
#define FINDRECT_IMAGEIO_EXIF_REWRITE_H

#include <cstdint>
#include <vector>

namespace findrect {
namespace imageio {

// Sets the orientation tag (0x0112) of IFD0 and, if present, of IFD1 (the
// embedded thumbnail's) to 1 in an EXIF block held as PictureMetadata holds
// it ("Exif\0\0", TIFF header, IFDs), in place and in the block's own byte
// order: the output is already upright, so a viewer must not turn it again.
// It walks the IFDs as ReadExifOrientation does (exif_tiff.h), so whatever
// the reader turned a picture by is reset. False, and the block is to be
// dropped, when it is not EXIF, when IFD0 or the IFD1 it links to does not
// fit, or when an orientation entry is in a form that cannot be set to 1 (a
// count other than 1, a type other than SHORT or LONG); some of the tags may
// then have been written already.
bool ResetExifOrientation(std::vector<uint8_t>* exif);

// Sets the Exif IFD's PixelXDimension and PixelYDimension (0xA002, 0xA003)
// to the size of the picture the block goes into, in place: a crop or a
// thumbnail must not claim the original's size. A value held as a SHORT
// that no longer fits one becomes a LONG in its own entry. Tags that are
// absent stay absent, and a link or an IFD that does not fit is left alone.
// False when the block is not EXIF at all.
bool SetExifPixelSize(std::vector<uint8_t>* exif, uint32_t width, uint32_t height);

}  // namespace imageio
}  // namespace findrect

#endif  // FINDRECT_IMAGEIO_EXIF_REWRITE_H
