// SPDX-License-Identifier: Apache-2.0
// End-to-end tests of findrect on the formats beyond JPEG and PNG, of its
// thumbnails (--size), the metadata its outputs carry and its pipes. The
// pictures are converted in the test with Debian's own tools (cwebp,
// ppm2tiff, heif-enc, avifenc).
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "findrect/imageio/exif_orientation.h"
#include "findrect/imageio/image_encode.h"
#include "findrect/imageio/image_decode.h"
#include "test_pictures.h"
#include "tool_runner.h"
#include "status_flag.h"

#ifdef FINDRECT_HAVE_LCMS2
#include <lcms2.h>
#endif

namespace findrect {
namespace {

namespace fs = std::filesystem;
using imageio::DecodedImage;
using imageio::PictureMetadata;
using testing::ReadFile;
using testing::Slurp;
using testing::WriteFile;

std::string DataFile(const char* name) { return std::string(FINDRECT_TEST_DATA) + "/" + name; }

bool HaveProgram(const char* name) {
  return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

struct Decoded {
  DecodedImage image;
  PictureMetadata metadata;
};

Decoded DecodeFile(const std::string& path) {
  Decoded d;
  const std::vector<uint8_t> bytes = ReadFile(path);
  std::string error;
  EXPECT_TRUE(Ok(imageio::DecodeImage(bytes.data(), bytes.size(), 1u << 26, &d.image, &d.metadata), &error))
      << path << ": " << error;
  return d;
}

class FormatsToolTest : public testing::ToolFolderTest {
 protected:
  FormatsToolTest() : ToolFolderTest("formats") {}

  // Runs a shell command line in the test's folder (whose name has no
  // character the shell treats specially); stdout and stderr are kept.
  int Shell(const std::string& command) {
    const std::string line = "cd '" + dir_ + "' && { " + command + " ; } >.out 2>.err";
    const int status = std::system(line.c_str());
    out_ = Slurp(Path(".out"));
    err_ = Slurp(Path(".err"));
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
  }
  static std::string Tool() { return testing::ToolCommandLine(); }

  // The picture's pixels as a binary PPM, the one input every converter takes.
  void WritePpm(const DecodedImage& image, const std::string& name) {
    std::string ppm = "P6\n" + std::to_string(image.width) + " " + std::to_string(image.height) + "\n255\n";
    for (uint32_t p : image.argb) ppm += {char(p >> 16), char(p >> 8), char(p)};
    WriteFile(Path(name), std::vector<uint8_t>(ppm.begin(), ppm.end()));
  }

  // A width x height picture of smooth ramps, which every format holds in a
  // few kilobytes however large it is.
  void WriteSmoothPng(const std::string& name, int32_t w, int32_t h) {
    std::vector<uint32_t> argb(static_cast<size_t>(w) * h);
    for (int32_t y = 0; y < h; ++y) {
      for (int32_t x = 0; x < w; ++x) {
        argb[static_cast<size_t>(y) * w + x] = 0xFF000000u | uint32_t(x * 255 / w) << 16 |
                                               uint32_t(x < w / 2 ? 128 : 30) << 8 | uint32_t(y * 255 / h);
      }
    }
    WriteFile(Path(name), testing::RgbPng(w, h, argb));
  }

  std::string out_, err_;
};

// The JSON line of a run with its file name cut off, so that runs on copies
// in other formats compare equal.
// A --json line without its file name and without the names of the files
// written for each crop: what is left is the picture, the focus and the crops.
std::string WithoutFile(const std::string& line) {
  std::string rest = line.substr(line.find(",\"picture\""));
  for (size_t at = rest.find("\"outputs\":{\""); at != std::string::npos; at = rest.find("\"outputs\":{\"", at)) {
    rest.erase(at + 11, rest.find('}', at) - (at + 11));
  }
  return rest;
}

TEST_F(FormatsToolTest, LosslessCopiesInEveryFormatGiveTheSamePixelsAndCrop) {
  for (const char* tool : {"cwebp", "ppm2tiff"}) {
    if (!HaveProgram(tool)) GTEST_SKIP() << tool << " is missing (Debian packages webp, libtiff-tools)";
  }
  const Decoded photo = DecodeFile(DataFile("coffee.png"));
  WritePpm(photo.image, "coffee.ppm");
  ASSERT_EQ(Shell("cp '" + DataFile("coffee.png") + "' coffee.png && cwebp -quiet -lossless -exact coffee.ppm -o "
                  "coffee.webp && ppm2tiff -c lzw coffee.ppm coffee.tif"), 0) << err_;
  ASSERT_EQ(Shell(Tool() + " --json coffee.png"), 0) << err_;
  const std::string expected = WithoutFile(out_);
  // Named against their format, so that only their bytes can tell.
  for (const char* name : {"coffee.webp", "coffee.tif"}) {
    SCOPED_TRACE(name);
    const std::string disguised = std::string(name) + ".jpg";
    fs::copy_file(Path(name), Path(disguised));
    ASSERT_EQ(Shell(Tool() + " --json " + disguised + " -o crop-" + name + ".png"), 0) << err_;
    EXPECT_EQ(WithoutFile(out_), expected);
    const Decoded copy = DecodeFile(Path(name));
    EXPECT_TRUE(copy.image.argb == photo.image.argb) << "the same pixels";
  }
  EXPECT_TRUE(DecodeFile(Path("crop-coffee.webp.png")).image.argb == DecodeFile(Path("crop-coffee.tif.png")).image.argb);

  // A folder is searched for every format.
  ASSERT_EQ(Shell("mkdir album && mv coffee.webp coffee.tif coffee.png album/ && " + Tool() + " --json album"), 0);
  EXPECT_EQ(std::count(out_.begin(), out_.end(), '\n'), 3) << out_;
}

TEST_F(FormatsToolTest, HeicAndAvifAreReadUprightByTheirTransforms) {
  for (const char* tool : {"heif-enc", "avifenc"}) {
    if (!HaveProgram(tool)) GTEST_SKIP() << tool << " is missing (Debian packages libheif-examples, libavif-bin)";
  }
  const std::string chelsea = "'" + DataFile("chelsea.png") + "'";
  ASSERT_EQ(Shell("heif-enc -q 60 " + chelsea + " -o h.heic && avifenc -s 10 " + chelsea + " c.avif && avifenc -s 10 "
                  "--irot 1 " + chelsea + " turned.avif"), 0) << err_;
  ASSERT_EQ(Shell(Tool() + " --json h.heic c.avif turned.avif --size 120x120 -o 'thumbs/{name}.png'"), 0) << err_;
  EXPECT_NE(out_.find("\"file\":\"h.heic\",\"picture\":{\"width\":451,\"height\":300,\"orientation\":1}"), std::string::npos) << out_;
  EXPECT_NE(out_.find("\"file\":\"c.avif\",\"picture\":{\"width\":451,\"height\":300,\"orientation\":1}"), std::string::npos) << out_;
  // irot 1 turns the picture a quarter anticlockwise: the same coded pixels, shown 300 x 451.
  EXPECT_NE(out_.find("\"file\":\"turned.avif\",\"picture\":{\"width\":300,\"height\":451,\"orientation\":1}"), std::string::npos) << out_;
  const DecodedImage plain = DecodeFile(Path("c.avif")).image;
  const DecodedImage turned = DecodeFile(Path("turned.avif")).image;
  ASSERT_EQ(turned.width, plain.height);
  ASSERT_EQ(turned.height, plain.width);
  for (int32_t y = 0; y < turned.height; ++y) {
    for (int32_t x = 0; x < turned.width; ++x) {
      // Shown (x, y) is coded (width - 1 - y, x) of the unturned picture.
      ASSERT_EQ(turned.argb[y * turned.width + x], plain.argb[x * plain.width + (plain.width - 1 - y)]) << x << "," << y;
    }
  }
  for (const char* name : {"thumbs/h.png", "thumbs/c.png", "thumbs/turned.png"}) {
    EXPECT_EQ(DecodeFile(Path(name)).image.width, 120) << name;
  }
}

TEST_F(FormatsToolTest, SizesAreExactInEveryOutputFormat) {
  const std::string rocket = "'" + DataFile("rocket.jpg") + "'";
  for (const char* ext : {"jpg", "png", "webp"}) {
    SCOPED_TRACE(ext);
    ASSERT_EQ(Shell(Tool() + " --size 320x240,100x100,64x128 --quality 70 -o 't-{size}." + ext + "' " + rocket), 0)
        << err_;
    for (const auto& [w, h] : {std::pair<int, int>{320, 240}, {100, 100}, {64, 128}}) {
      const Decoded t = DecodeFile(Path("t-" + std::to_string(w) + "x" + std::to_string(h) + "." + ext));
      EXPECT_EQ(t.image.width, w);
      EXPECT_EQ(t.image.height, h);
    }
  }
  // The JSON names each thumbnail's crop, size and file.
  ASSERT_EQ(Shell(Tool() + " --json --size 320x240,100x100 -o 't-{size}.png' " + rocket), 0) << err_;
  EXPECT_NE(out_.find("\"thumbnails\":[{\"size\":\"320x240\",\"crop\":{"), std::string::npos) << out_;
  EXPECT_NE(out_.find("\"width\":320,\"height\":240,\"exact\":true,\"enlarged\":false,\"file\":\"t-320x240.png\"},"
                      "{\"size\":\"100x100\""),
            std::string::npos)
      << out_;
  // Without {size}, each size is added to the name.
  ASSERT_EQ(Shell(Tool() + " --thumbnail 50x50,60x30 -o t.webp --lossless " + rocket), 0) << err_;
  EXPECT_TRUE(fs::exists(Path("t-50x50.webp")) && fs::exists(Path("t-60x30.webp")));

  // A square size as large as the square crop is that crop, pixel for pixel;
  // larger ones are enlarged to the size, or kept at the crop's with --no-enlarge.
  const std::string chelsea = "'" + DataFile("chelsea.png") + "'";
  ASSERT_EQ(Shell(Tool() + " --crop whole.png " + chelsea + " && " + Tool() + " --size 300x300 -o same.png " + chelsea),
            0) << err_;
  EXPECT_TRUE(DecodeFile(Path("whole.png")).image.argb == DecodeFile(Path("same.png")).image.argb);
  ASSERT_EQ(Shell(Tool() + " --size 600x600 -o big.png " + chelsea), 0);
  EXPECT_EQ(DecodeFile(Path("big.png")).image.width, 600);
  EXPECT_TRUE(err_.empty()) << err_;
  ASSERT_EQ(Shell(Tool() + " --size 600x600 --no-enlarge -o big.png " + chelsea), 0);
  EXPECT_NE(err_.find("the 600x600 crop is only 300x300"), std::string::npos) << err_;
  EXPECT_EQ(DecodeFile(Path("big.png")).image.width, 300);
  ASSERT_EQ(Shell(Tool() + " --size 600x600 --upscale -o big.png " + chelsea), 0);  // the old flag says the default
  EXPECT_EQ(DecodeFile(Path("big.png")).image.width, 600);

  struct Bad {
    const char* arguments;
    const char* message;
  };
  for (const Bad& b : {Bad{"--size 320 -o x.jpg", "expected WxH"}, Bad{"--size 0x10 -o x.jpg", "expected WxH"},
                       Bad{"--size 10x10", "name where they go"}, Bad{"--quality 0 -o x.jpg", "from 1 to 100"},
                       Bad{"--size 10x10,20x20 -o -", "one --size"}, Bad{"--draw - ", "only the crop"}}) {
    EXPECT_EQ(Shell(Tool() + " " + b.arguments + " " + rocket + " </dev/null | cat"), 0);  // the status is cat's
    EXPECT_NE(err_.find(b.message), std::string::npos) << b.arguments << ": " << err_;
  }
}

TEST_F(FormatsToolTest, ProfileIsKeptAndExifOnlyOnRequestUpright) {
  const Decoded chelsea = DecodeFile(DataFile("chelsea.png"));
  ASSERT_FALSE(chelsea.metadata.icc.empty());
  for (const char* name : {"p.jpg", "p.png", "p.webp"}) {
    ASSERT_EQ(Shell(Tool() + " --size 90x60 -o " + name + " '" + DataFile("chelsea.png") + "'"), 0) << err_;
    EXPECT_EQ(DecodeFile(Path(name)).metadata.icc, chelsea.metadata.icc) << name;
  }
  // A photo stored sideways (EXIF orientation 6) is cut upright; its EXIF
  // follows only with --keep-metadata, saying upright.
  const std::vector<uint32_t> pixels = testing::TestPhoto(80, 50, 9);
  WriteFile(Path("side.jpg"), testing::RgbJpeg(80, 50, pixels, 95, testing::ExifOrientationPayload(6, true)));
  ASSERT_EQ(Shell(Tool() + " --size 40x60 -o plain.jpg side.jpg && " + Tool() +
                  " --size 40x60 --keep-metadata -o kept.jpg side.jpg && " + Tool() +
                  " --size 40x60 --keep-metadata -o kept.webp side.jpg"), 0) << err_;
  EXPECT_TRUE(DecodeFile(Path("plain.jpg")).metadata.exif.empty());
  for (const char* name : {"kept.jpg", "kept.webp"}) {
    const Decoded kept = DecodeFile(Path(name));
    ASSERT_FALSE(kept.metadata.exif.empty()) << name;
    EXPECT_EQ(imageio::ReadExifOrientation(kept.metadata.exif.data(), kept.metadata.exif.size()), 1) << name;
    EXPECT_EQ(kept.image.width, 40) << name;
    EXPECT_EQ(kept.image.height, 60) << name;
  }
}

TEST_F(FormatsToolTest, PicturesGoThroughPipes) {
  const std::string rocket = "'" + DataFile("rocket.jpg") + "'";
  ASSERT_EQ(Shell("cat " + rocket + " | " + Tool() + " --json --size 64x64 -o - - 2>lines.txt | cat > piped.jpg"), 0)
      << err_;
  EXPECT_EQ(DecodeFile(Path("piped.jpg")).image.width, 64);
  const std::string lines = Slurp(Path("lines.txt"));
  EXPECT_EQ(lines.rfind("{\"file\":\"-\",\"picture\":{\"width\":640,\"height\":427,\"orientation\":1}", 0), 0u) << lines;
  EXPECT_EQ(lines.find("\"outputs\":{\"crop\""), std::string::npos) << "a thumbnail is not reported as the crop's file";
  EXPECT_NE(lines.find("\"file\":\"-\"}]"), std::string::npos) << lines;
  // The format on stdout is the input's where it can be written.
  ASSERT_EQ(Shell(Tool() + " -o - '" + DataFile("chelsea.png") + "' 2>/dev/null > piped.out"), 0) << err_;
  EXPECT_EQ(DecodeFile(Path("piped.out")).image.width, 300);
  EXPECT_EQ(Slurp(Path("piped.out")).substr(1, 3), "PNG");
  // One stream for both, or two inputs: a usage error, nothing written.
  EXPECT_EQ(Shell(Tool() + " --json -o - " + rocket + " > both.txt 2>&1; echo $?"), 0);
  EXPECT_EQ(out_, "2\n");
  EXPECT_NE(Slurp(Path("both.txt")).find("the same stream"), std::string::npos);
  EXPECT_EQ(Shell(Tool() + " -o - " + rocket + " " + rocket + " | cat"), 0);
  EXPECT_NE(err_.find("one input"), std::string::npos) << err_;
}

TEST_F(FormatsToolTest, DamagedFilesOfEachFormatGiveOneErrorLineAndNoOutput) {
  for (const char* tool : {"cwebp", "ppm2tiff", "heif-enc", "avifenc"}) {
    if (!HaveProgram(tool)) GTEST_SKIP() << tool << " is missing";
  }
  WritePpm(DecodeFile(DataFile("coffee.png")).image, "c.ppm");
  const std::string chelsea = "'" + DataFile("chelsea.png") + "'";
  ASSERT_EQ(Shell("cwebp -quiet c.ppm -o c.webp && ppm2tiff c.ppm c.tif && heif-enc -q 50 " + chelsea +
                  " -o c.heic && avifenc -s 10 " + chelsea + " c.avif"), 0) << err_;
  for (const char* name : {"c.webp", "c.tif", "c.heic", "c.avif"}) {
    SCOPED_TRACE(name);
    std::vector<uint8_t> bytes = ReadFile(Path(name));
    bytes.resize(bytes.size() * 2 / 5);
    WriteFile(Path(std::string("cut-") + name), bytes);
    EXPECT_EQ(Shell(Tool() + " --size 32x32 -o out.png cut-" + name), 1);
    EXPECT_EQ(std::count(err_.begin(), err_.end(), '\n'), 1) << err_;
    EXPECT_EQ(err_.rfind(std::string("cut-") + name + ": ", 0), 0u) << err_;
    EXPECT_FALSE(fs::exists(Path("out.png")));
  }
  // An AVIF whose boxes are sound and whose AV1 data is zeros reaches the
  // decoder, which must not add words of its own to stderr (libdav1d wrote
  // "Unknown OBU type 0 of size ..." there).
  std::vector<uint8_t> avif = ReadFile(Path("c.avif"));
  const uint8_t kMdat[] = {'m', 'd', 'a', 't'};
  const auto mdat = std::search(avif.begin(), avif.end(), kMdat, kMdat + 4);
  ASSERT_NE(mdat, avif.end());
  std::fill(mdat + 4, avif.end(), uint8_t{0});
  WriteFile(Path("zero.avif"), avif);
  EXPECT_EQ(Shell(Tool() + " zero.avif"), 1);
  EXPECT_EQ(std::count(err_.begin(), err_.end(), '\n'), 1) << err_;
  EXPECT_EQ(err_.rfind("zero.avif: HEIF: ", 0), 0u) << err_;
}

// A picture that runs out of memory beside others is tried again alone,
// whatever words its codec chose: libheif says "Decoder plugin generated an
// error" or "Unsupported color conversion" and libwebp's lossless decoder
// gives no reason at all when an allocation fails. Fifteen 12-megapixel
// pictures at once do not fit in 1 GB of address space, one at a time do;
// the budget is set out of the way so that only the retry can save them.
TEST_F(FormatsToolTest, PicturesShortOfMemoryBesideOthersAreRetriedAlone) {
  if (testing::kAddressSanitizer) GTEST_SKIP() << "no address-space limit under AddressSanitizer";
  for (const char* tool : {"cwebp", "heif-enc"}) {
    if (!HaveProgram(tool)) GTEST_SKIP() << tool << " is missing";
  }
  WriteSmoothPng("p.png", 4000, 3000);
  ASSERT_EQ(Shell("cwebp -quiet -lossless -z 0 p.png -o p.webp && heif-enc -q 30 p.png -o p.heic"), 0) << err_;
  for (const char* format : {"webp", "heic"}) {
    SCOPED_TRACE(format);
    const std::string folder = Path(format);
    fs::create_directory(folder);
    for (int i = 0; i < 15; ++i) {
      fs::copy_file(Path(std::string("p.") + format), folder + "/" + std::to_string(i) + "." + format);
    }
    testing::SpawnOptions options;
    options.addressSpace = rlim_t{1000} << 20;
    options.timeoutSeconds = 300;
    const testing::ToolRun run = Run({"-j", "15", "--memory", "100G", folder}, options);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("findrect: 15 files, 0 failed"), std::string::npos) << run.err;
  }
}

// --memory holds for HEIF at any -j: libheif decodes the whole picture even
// when only the crop is asked for, and its planes and RGB picture are
// counted (they were counted as a strip of rows: six 12-megapixel HEICs at
// -j 6 --memory 128M took 0.9 GB at once).
TEST_F(FormatsToolTest, HeifDecodesWithinTheBudget) {
  if (testing::kAddressSanitizer) GTEST_SKIP() << "AddressSanitizer's shadow memory is resident too";
  if (!HaveProgram("heif-enc")) GTEST_SKIP() << "heif-enc is missing (Debian package libheif-examples)";
  WriteSmoothPng("p.png", 4000, 3000);
  ASSERT_EQ(Shell("heif-enc -q 30 p.png -o p.heic"), 0) << err_;
  fs::create_directory(Path("in"));
  for (int i = 0; i < 6; ++i) fs::copy_file(Path("p.heic"), Path("in/" + std::to_string(i) + ".heic"));
  for (const char* output : {"", "--draw"}) {
    SCOPED_TRACE(output);
    std::vector<std::string> args = {"-j6", "--memory", "128M", Path("in")};
    if (*output != '\0') {
      fs::create_directories(Path("drawn"));
      args.insert(args.begin(), {output, Path("drawn")});
    }
    const testing::ToolRun run = Run(args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(testing::Lines(run.out).size(), 6u) << run.out;
    // Each picture's share is over the budget, so they run one at a time.
    EXPECT_LT(run.maxResidentKb, (128 + 128) * 1024);
  }
}

// Files of a few kilobytes that decode far larger than they declare are
// refused before anything is decoded, each with one line, at any -j: their
// boxes are all it takes (before: 0.85 GB for the AVIF at --max-pixels 100000
// --memory 16M, 8 GB for the grid). The address space is bounded so that a
// decoder that did take the bait fails here instead of taking the machine.
TEST_F(FormatsToolTest, FilesThatDecodeLargerThanTheyDeclareTakeNoMemory) {
  if (testing::kAddressSanitizer) GTEST_SKIP() << "no address-space limit under AddressSanitizer";
  const std::string bombs = DataFile("bombs");
  testing::SpawnOptions options;
  options.addressSpace = rlim_t{2} << 30;
  options.timeoutSeconds = 120;
  const testing::ToolRun one =
      Run({"--max-pixels", "100000", "--memory", "16M", bombs + "/ispe-160x107-av1-8192x8192.avif"}, options);
  EXPECT_EQ(one.status, 1);
  EXPECT_EQ(one.err, bombs + "/ispe-160x107-av1-8192x8192.avif: HEIF: its coded picture is 8192x8192, larger than "
                     "the 160x107 its header declares\n");
  EXPECT_LT(one.maxResidentKb, 64 * 1024);
  // Thirty of them, fifteen at a time.
  std::vector<std::string> args = {"-j", "15", "--memory", "64M"};
  const char* kinds[] = {"ispe-160x107-av1-8192x8192.avif", "ispe-160x107-hevc-8192x8192.heic",
                         "grid-65151x65109-ispe-160x107.heic"};
  for (int i = 0; i < 30; ++i) {
    const std::string name = Path(std::to_string(i) + "-" + kinds[i % 3]);
    fs::copy_file(bombs + "/" + kinds[i % 3], name);
    args.push_back(name);
  }
  const testing::ToolRun many = Run(args, options);
  EXPECT_EQ(many.status, 1);
  EXPECT_EQ(testing::Lines(many.err).size(), 31u) << many.err;
  EXPECT_NE(many.err.find("findrect: 30 files, 30 failed"), std::string::npos) << many.err;
  EXPECT_LT(many.maxResidentKb, 128 * 1024);
}

#ifdef FINDRECT_HAVE_LCMS2
// --colour srgb turns the pixels from the picture's profile to sRGB and
// carries no profile; the default carries the profile and the pixels as
// they are. A profile of linear light makes the difference plain: its mid
// grey 128 is sRGB's 188.
TEST_F(FormatsToolTest, ColourSrgbConvertsFromTheProfile) {
  cmsCIExyY white;
  cmsWhitePointFromTemp(&white, 6504);
  const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1}, {0.30, 0.60, 1}, {0.15, 0.06, 1}};
  cmsToneCurve* linear = cmsBuildGamma(nullptr, 1.0);
  cmsToneCurve* curves[3] = {linear, linear, linear};
  cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
  cmsUInt32Number size = 0;
  ASSERT_TRUE(cmsSaveProfileToMem(profile, nullptr, &size));
  imageio::PictureMetadata metadata;
  metadata.icc.resize(size);
  ASSERT_TRUE(cmsSaveProfileToMem(profile, metadata.icc.data(), &size));
  cmsCloseProfile(profile);
  cmsFreeToneCurve(linear);

  const std::vector<uint8_t> grey(64 * 48 * 3, 128);
  imageio::EncodeOptions options;
  options.metadata = &metadata;
  std::vector<uint8_t> png;
  std::string error;
  ASSERT_TRUE(Ok(imageio::EncodeImage(imageio::RasterView{64, 48, 3, grey.data()}, imageio::ImageFormat::Png, options,
                                   &png), &error)) << error;
  WriteFile(Path("linear.png"), png);
  ASSERT_EQ(Shell(Tool() + " --size 32x32 -o kept.png linear.png && " + Tool() +
                  " --colour srgb --size 32x32 -o srgb.png --draw drawn.png linear.png"), 0) << err_;
  const Decoded kept = DecodeFile(Path("kept.png"));
  EXPECT_EQ(kept.metadata.icc, metadata.icc);
  EXPECT_EQ(kept.image.argb[0] & 0xFFFFFF, 0x808080u);
  for (const char* name : {"srgb.png", "drawn.png"}) {
    const Decoded srgb = DecodeFile(Path(name));
    EXPECT_TRUE(srgb.metadata.icc.empty()) << name;
    const uint32_t centre = srgb.image.argb[srgb.image.argb.size() / 2 + srgb.image.width / 2];
    for (int shift : {0, 8, 16}) EXPECT_NEAR(static_cast<int>((centre >> shift) & 0xFF), 188, 2) << name;
  }
  // A profile that is no profile (JPEG carries it unchecked): the pixels go
  // as they are, and the run says so.
  WriteFile(Path("broken.jpg"), [&] {
    imageio::PictureMetadata junk;
    junk.icc.assign(200, 7);
    imageio::EncodeOptions o;
    o.metadata = &junk;
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(
        imageio::EncodeImage(imageio::RasterView{64, 48, 3, grey.data()}, imageio::ImageFormat::Jpeg, o, &bytes).ok());
    return bytes;
  }());
  ASSERT_EQ(Shell(Tool() + " --colour srgb --size 32x32 -o b.png broken.jpg"), 0) << err_;
  EXPECT_EQ(err_, "findrect: broken.jpg: its colour profile cannot be read: written without conversion to sRGB\n");
  EXPECT_EQ(Shell(Tool() + " --colour adobe --size 32x32 -o b.png broken.jpg"), 2);
  EXPECT_NE(err_.find("--colour 'adobe': expected keep"), std::string::npos) << err_;
}
#endif

// With --size the line shows each thumbnail's crop and file (the 1:1 crop
// only when --aspect asks for it); -s is --size, and messages say -s; a name
// that is an extension alone gets the size as its name.
TEST_F(FormatsToolTest, ThumbnailLinesNamesAndAliases) {
  WriteFile(Path("p.png"), testing::RgbPng(120, 80, testing::TestPhoto(120, 80, 5)));
  ASSERT_EQ(Shell(Tool() + " --json -s 40x40,60x30 -o 't-{size}.png' p.png"), 0) << err_;
  const std::string json = out_;
  const auto field = [&](const std::string& after, const char* key) {
    const size_t at = json.find("\"" + std::string(key) + "\":", json.find(after));
    return std::stoi(json.substr(at + std::strlen(key) + 3));
  };
  std::string expected = "p.png  120x80";
  for (const char* size : {"40x40", "60x30"}) {
    const std::string crop = "\"size\":\"" + std::string(size) + "\",\"crop\":";
    ASSERT_NE(json.find(crop), std::string::npos) << json;
    expected += "  " + std::string(size) + " x=" + std::to_string(field(crop, "x")) + " y=" +
                std::to_string(field(crop, "y")) + " " + std::to_string(field(crop, "width")) + "x" +
                std::to_string(field(crop, "height")) + " -> t-" + size + ".png";
  }
  ASSERT_EQ(Shell(Tool() + " -s 40x40,60x30 -o 't-{size}.png' p.png"), 0) << err_;
  EXPECT_EQ(out_.rfind(expected + "  focus=", 0), 0u) << out_ << "\n" << expected;
  ASSERT_EQ(Shell(Tool() + " --aspect 1:1 --size 40x40 -o t.png p.png"), 0) << err_;
  EXPECT_NE(out_.find("  1:1 x="), std::string::npos) << out_;
  EXPECT_NE(out_.find(" -> t.png  focus="), std::string::npos) << out_;
  // --no-enlarge: the line and the summary say the thumbnail is smaller.
  ASSERT_EQ(Shell(Tool() + " --no-enlarge --size 100x100 -o '{name}-big.png' p.png p.png"), 2);  // one file twice
  fs::copy_file(Path("p.png"), Path("q.png"));
  ASSERT_EQ(Shell(Tool() + " --no-enlarge --size 100x100 -o '{name}-big.png' p.png q.png"), 0) << err_;
  EXPECT_NE(out_.find(" -> p-big.png (80x80, smaller than asked)"), std::string::npos) << out_;
  EXPECT_NE(err_.find("findrect: 2 files, 0 failed, 2 thumbnails smaller than asked (--no-enlarge), "),
            std::string::npos) << err_;
  ASSERT_EQ(Shell(Tool() + " --size 100x100 -o '{name}-big.png' p.png q.png"), 0) << err_;
  EXPECT_NE(err_.find("findrect: 2 files, 0 failed, 2 thumbnails enlarged from smaller crops, "), std::string::npos)
      << err_;

  fs::create_directory(Path("d"));
  ASSERT_EQ(Shell(Tool() + " -s 20x20,30x30 -o d/.jpg p.png"), 0) << err_;
  EXPECT_TRUE(fs::exists(Path("d/20x20.jpg")) && fs::exists(Path("d/30x30.jpg")));
  EXPECT_EQ(Shell(Tool() + " -s 20x20 p.png"), 2);
  EXPECT_NE(err_.find("findrect: -s makes thumbnails: name where they go with -o/--crop"), std::string::npos)
      << err_;
}

// The EXIF that --keep-metadata copies says each picture's own size: a
// thumbnail, a crop and an overlay each get their PixelXDimension and
// PixelYDimension, whether the original held them as SHORT or LONG.
TEST_F(FormatsToolTest, KeptExifSaysEachPicturesOwnSize) {
  const auto u16 = [](std::vector<uint8_t>* b, uint32_t v) {
    b->push_back(static_cast<uint8_t>(v >> 8));
    b->push_back(static_cast<uint8_t>(v));
  };
  const auto u32 = [&](std::vector<uint8_t>* b, uint32_t v) {
    u16(b, v >> 16);
    u16(b, v & 0xFFFF);
  };
  // Big-endian: IFD0 (orientation 6, the Exif IFD's link) at 8, the Exif
  // IFD (width as a SHORT, height as a LONG, as cameras write them) at 38.
  std::vector<uint8_t> exif = {'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42};
  u32(&exif, 8);
  u16(&exif, 2);
  u16(&exif, 0x0112), u16(&exif, 3), u32(&exif, 1), u16(&exif, 6), u16(&exif, 0);
  u16(&exif, 0x8769), u16(&exif, 4), u32(&exif, 1), u32(&exif, 38);
  u32(&exif, 0);
  u16(&exif, 2);
  u16(&exif, 0xA002), u16(&exif, 3), u32(&exif, 1), u16(&exif, 80), u16(&exif, 0);
  u16(&exif, 0xA003), u16(&exif, 4), u32(&exif, 1), u32(&exif, 50);
  u32(&exif, 0);
  const std::vector<uint8_t> payload(exif.begin(), exif.end());
  WriteFile(Path("cam.jpg"), testing::RgbJpeg(80, 50, testing::TestPhoto(80, 50, 3), 95, payload));
  // What the Exif IFD of a written file says, read as this test wrote it.
  const auto pixelSize = [](const std::vector<uint8_t>& e) {
    const auto at16 = [&](size_t i) { return static_cast<uint32_t>(e.at(6 + i) << 8 | e.at(7 + i)); };
    const auto at32 = [&](size_t i) { return at16(i) << 16 | at16(i + 2); };
    const auto value = [&](size_t entry) { return at16(entry + 2) == 3 ? at16(entry + 8) : at32(entry + 8); };
    std::pair<uint32_t, uint32_t> size{0, 0};
    const size_t ifd = at32(8 + 2 + 12 + 8);  // the value of IFD0's second entry: the Exif IFD
    for (size_t k = 0; k < at16(ifd); ++k) {
      const size_t entry = ifd + 2 + 12 * k;
      if (at16(entry) == 0xA002) size.first = value(entry);
      if (at16(entry) == 0xA003) size.second = value(entry);
    }
    return size;
  };
  ASSERT_EQ(Shell(Tool() + " --json --keep-metadata --size 40x60 -o t.jpg cam.jpg && " + Tool() +
                  " --keep-metadata --aspect 1:1 -o c.jpg --draw d.jpg cam.jpg"), 0) << err_;
  EXPECT_EQ(pixelSize(DecodeFile(Path("t.jpg")).metadata.exif), (std::pair<uint32_t, uint32_t>{40, 60}));
  const Decoded crop = DecodeFile(Path("c.jpg"));
  EXPECT_EQ(pixelSize(crop.metadata.exif),
            (std::pair<uint32_t, uint32_t>{static_cast<uint32_t>(crop.image.width),
                                           static_cast<uint32_t>(crop.image.height)}));
  EXPECT_EQ(pixelSize(DecodeFile(Path("d.jpg")).metadata.exif), (std::pair<uint32_t, uint32_t>{50, 80}));
  EXPECT_EQ(imageio::ReadExifOrientation(crop.metadata.exif.data(), crop.metadata.exif.size()), 1);
}

}  // namespace
}  // namespace findrect
