// SPDX-License-Identifier: Apache-2.0
// The sizes a HEIF file's primary picture is coded at, read from its boxes
// without decoding anything: the declared size (ispe) is only a claim, and a
// decoder allocates what the coded stream says.
#ifndef FINDRECT_IMAGEIO_HEIF_CODED_SIZE_H
#define FINDRECT_IMAGEIO_HEIF_CODED_SIZE_H

#include <cstddef>
#include <cstdint>

namespace findrect {
namespace imageio {

// A width and height; 0 x 0 when the boxes do not say.
struct CodedSize {
  uint32_t width = 0;
  uint32_t height = 0;
  bool known() const { return width != 0 && height != 0; }
};

// What the boxes say of the primary item. A coded size comes from the
// sequence parameter set in an HEVC item's hvcC or from the sequence header
// in an AV1 item's av1C (or, without one there, at the start of its data);
// a codec or box this reader does not know leaves it unknown.
struct HeifCodedSizes {
  CodedSize declared;  // the primary item's ispe
  CodedSize coded;     // of the primary item's stream; for a grid, the largest tile's
  bool grid = false;   // the primary item is a grid of tiles
  CodedSize canvas;    // a grid's output size, as its data says
  uint32_t rows = 0;   // a grid's tiles: rows x columns of them
  uint32_t columns = 0;
  size_t tiles = 0;    // the references to tiles the grid makes
  bool av1 = false;    // coded in AV1 (the item, or its first tile)
  bool codec = false;  // coded in HEVC or AV1 (the item, or every tile), whose
                       // coded size this reader finds
};

// Reads the sizes above from a HEIF file held in memory; every offset is
// checked against size. False when the boxes cannot be read this far, which
// libheif then reports in its own words.
bool ReadHeifCodedSizes(const uint8_t* data, size_t size, HeifCodedSizes* out);

}  // namespace imageio
}  // namespace findrect

#endif  // FINDRECT_IMAGEIO_HEIF_CODED_SIZE_H
