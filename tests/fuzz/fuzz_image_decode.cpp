// Fuzzes the command-line tool's picture decoding (JPEG with its EXIF
// orientation, PNG) on arbitrary bytes: the decoder must either name an error
// or return a picture within the pixel limit, never crash, hang or allocate
// far beyond that limit (the runner sets -rss_limit_mb and -malloc_limit_mb).
#include <cstdint>
#include <string>

#include "fuzz_bytes.h"
#include "tools/image_decode.h"

namespace findrect {
namespace fuzz {
namespace {

// Small enough that a lying header cannot make the decoder allocate much.
constexpr uint64_t MaxPixels = uint64_t{1} << 20;

void Run(const uint8_t* data, size_t size) {
  DecodedImage image;
  std::string error;
  const bool ok = DecodeImage(data, size, MaxPixels, &image, &error);
  if (ok) {
    Check(image.width >= 1 && image.height >= 1, "a decoded picture has both sides at least 1");
    const uint64_t n = static_cast<uint64_t>(image.width) * static_cast<uint64_t>(image.height);
    Check(n <= MaxPixels, "a decoded picture respects the pixel limit");
    Check(image.argb.size() == n, "a decoded picture holds width x height pixels");
  } else {
    Check(!error.empty(), "a refused input comes with a message");
  }
}

}  // namespace
}  // namespace fuzz
}  // namespace findrect

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  findrect::fuzz::Run(data, size);
  return 0;
}
