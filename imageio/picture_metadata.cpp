// SPDX-License-Identifier: Apache-2.0
#include "findrect/imageio/picture_metadata.h"

#include <cstring>

namespace findrect {
namespace imageio {

// Brings an EXIF block to one form, a six-byte prefix and then the TIFF data, whether or not the
// input had the prefix; null or unrecognised input gives an empty vector.
std::vector<uint8_t> NormaliseExif(const uint8_t* data, size_t size) {
  static constexpr uint8_t kPrefix[6] = {'E', 'x', 'i', 'f', 0, 0};
  if (data == nullptr) return {};
  if (size >= 6 && std::memcmp(data, kPrefix, 6) == 0) {
    data += 6;
    size -= 6;
  }
  // The size test comes first because it guards the four byte reads.
  const bool tiff = size >= 8 && ((data[0] == 'I' && data[1] == 'I' && data[2] == 42 && data[3] == 0) ||
                                  (data[0] == 'M' && data[1] == 'M' && data[2] == 0 && data[3] == 42));
  if (!tiff) return {};
  std::vector<uint8_t> out(kPrefix, kPrefix + 6);
  out.insert(out.end(), data, data + size);
  return out;
}

}  // namespace imageio
}  // namespace findrect
