// SPDX-License-Identifier: Apache-2.0
// End-to-end tests of what the findrect tool must never do: lose or replace
// a user's file, leave a failed picture's outputs behind, feed its outputs
// back in, abort, pass over an entry in silence, or let a picture's header
// decide how much memory it takes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <zlib.h>

#include "findrect/imageio/image_decode.h"
#include "findrect/imageio/image_encode.h"
#include "test_pictures.h"
#include "tool_runner.h"
#include "status_flag.h"

namespace findrect {
namespace {

namespace fs = std::filesystem;
using testing::Lines;
using testing::ReadFile;
using testing::Slurp;
using testing::ToolRun;

using testing::kAddressSanitizer;
using testing::WriteFile;

// Every file under root (links not followed) with a hash of its contents:
// what a run that is refused must leave exactly as it was.
std::map<std::string, size_t> Snapshot(const std::string& root) {
  std::map<std::string, size_t> files;
  const std::hash<std::string> hash;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    const std::string name = e.path().string();
    if (e.is_symlink()) {
      files[name] = hash("-> " + fs::read_symlink(e.path()).string());
    } else if (e.is_directory()) {
      files[name] = hash("/");
    } else if (name.find("/.std") == std::string::npos) {
      files[name] = hash(Slurp(name));
    }
  }
  return files;
}

class ToolSafetyTest : public testing::ToolFolderTest {
 protected:
  ToolSafetyTest() : ToolFolderTest("safety") {}

  // Runs the tool in folder cwd (the test's folder when empty), with the
  // address space limited to addressSpace bytes and the files it writes to
  // fileSize bytes (a full disk, as write() sees it) when they are not 0,
  // and kills it if it takes longer than a minute.
  ToolRun Run(const std::vector<std::string>& args, const std::string& cwd = "", rlim_t addressSpace = 0,
              rlim_t fileSize = 0) {
    testing::SpawnOptions options;
    options.cwd = cwd.empty() ? dir_ : cwd;
    options.addressSpace = addressSpace;
    options.fileSize = fileSize;
    options.timeoutSeconds = 60;  // a run that hangs fails instead of stalling the suite
    return ToolFolderTest::Run(args, options);
  }

  void WritePhoto(const std::string& name, int32_t w, int32_t h, uint32_t seed) {
    fs::create_directories(fs::path(Path(name)).parent_path());
    WriteFile(Path(name), testing::RgbPng(w, h, testing::TestPhoto(w, h, seed)));
  }
};

// Any output that lands on an input or on another output, however either is
// spelt, refuses the whole run before anything is created or written.
TEST_F(ToolSafetyTest, OutputsThatWouldLoseAFileAreUsageErrors) {
  WritePhoto("x/a.png", 120, 80, 1);
  WritePhoto("photos/a.png", 90, 130, 2);
  WriteFile(Path("photos/b.jpg"), testing::RgbJpeg(100, 70, testing::TestPhoto(100, 70, 3), 90));
  WritePhoto("photos/b.png", 70, 100, 4);
  fs::create_directory(Path("out"));
  fs::create_directory_symlink(Path("out"), Path("outlink"));
  fs::create_hard_link(Path("x/a.png"), Path("hard.png"));
  const std::string abs = Path("");
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  const Case cases[] = {
      // A folder output replacing another input of the run.
      {{"-j1", "--draw", "photos/", "x/a.png", "photos/a.png"}, "would replace the input photos/a.png"},
      // Maps named after their pictures in the pictures' own folder.
      {{"--saliency", "photos/", "photos/"}, "would replace the input photos/"},
      {{"--crop", "./photos/../x", "x/a.png", "photos/a.png"}, "would replace the input x/a.png"},
      // One file spelt two ways, existing or not yet.
      {{"--draw", abs + "o.png", "--crop", "o.png", "x/a.png"}, "each output option needs its own file"},
      {{"--draw", "o3.png", "--crop", "./o3.png", "x/a.png"}, "each output option needs its own file"},
      {{"--saliency", "m.png", "--segments", "./m.png", "x/a.png"}, "each output option needs its own file"},
      {{"--saliency", "x/a.png", "--segments", "x/../x/a.png", "photos/a.png"}, "needs its own file"},
      // Through a link to a folder, a hard link, a spelling with "..".
      {{"--draw", "out", "--crop", "outlink/", "x", "photos"}, "each output option needs its own folder"},
      {{"--crop", "hard.png", "x/a.png"}, "would replace the input x/a.png"},
      {{"--draw", "x/../photos/a.png", "photos/a.png"}, "would replace the input photos/a.png"},
      // Templates meeting in a folder that does not exist yet, spelt two ways.
      {{"--draw", "new/{name}.png", "--crop", "new/x/../{name}.png", "x", "photos"}, "would write the same file"},
  };
  const std::map<std::string, size_t> before = Snapshot(dir_);
  for (const Case& c : cases) {
    const ToolRun run = Run(c.args);
    EXPECT_EQ(run.status, 2) << c.message << "\n" << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "") << c.message;
    EXPECT_EQ(Snapshot(dir_), before) << "a refused run changed files: " << c.message;
  }
}

// Templates name each picture's outputs from its own name, folder and place
// in the tree searched; their folders are made for pictures that succeed.
TEST_F(ToolSafetyTest, TemplatesNameEveryOutput) {
  fs::create_directories(Path("nest/a"));
  WriteFile(Path("nest/a/x.jpg"), testing::RgbJpeg(120, 80, testing::TestPhoto(120, 80, 1), 90));
  fs::create_directories(Path("nest/b"));
  WriteFile(Path("nest/b/x.jpg"), testing::RgbJpeg(80, 100, testing::TestPhoto(80, 100, 2), 90));
  WritePhoto("nest/c.png", 90, 60, 3);
  const std::vector<std::string> args = {"--crop", "out/{rel}-{aspect}.{ext}", "--saliency", "{dir}/{name}-map.png",
                                         "nest"};
  const ToolRun run = Run(args);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Lines(run.out).size(), 3u) << run.out;
  for (const char* name : {"out/a/x-1x1.jpg", "out/b/x-1x1.jpg", "out/c-1x1.png", "nest/a/x-map.png",
                           "nest/b/x-map.png", "nest/c-map.png"}) {
    EXPECT_TRUE(fs::is_regular_file(Path(name))) << name;
  }
  EXPECT_EQ(ReadFile(Path("out/b/x-1x1.jpg"))[0], 0xFF);  // {ext}: JPEG in, JPEG out
  // Again: the maps beside the pictures are this run's own results, not inputs.
  const ToolRun again = Run(args);
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(again.out, run.out);
  EXPECT_FALSE(fs::exists(Path("nest/a/x-map-map.png")));

  // A picture that fails makes no folder.
  const ToolRun failed = Run({"--crop", "made/{name}.png", "missing.png"});
  EXPECT_EQ(failed.status, 1);
  EXPECT_FALSE(fs::exists(Path("made")));
  // A plain name is fine for the one picture of a folder.
  fs::create_directories(Path("one"));
  WritePhoto("one/p.png", 70, 50, 4);
  EXPECT_EQ(Run({"--draw", "one.png", "one"}).status, 0);
  EXPECT_TRUE(fs::is_regular_file(Path("one.png")));
}

// Each way of naming outputs that cannot work is a usage error before any
// work: nothing is written and no folder is made.
TEST_F(ToolSafetyTest, OutputNamesThatCannotWorkAreUsageErrors) {
  WritePhoto("a.png", 90, 60, 1);
  WritePhoto("b.png", 60, 90, 2);
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{"--draw", "d.png", "a.png", "b.png"}, "--draw d.png names one file for 2 pictures"},
      {{"--draw", "nothere/", "a.png", "b.png"}, "--draw nothere/: no such folder"},
      {{"--crop", "out/{base}.png", "a.png"}, "unknown placeholder '{base}'"},
      {{"--crop", "out/{name", "a.png"}, "unknown placeholder '{name'"},
      {{"--crop", "out/{name}", "a.png"}, std::string("--crop out/{name} gives out/a for a.png: ") + imageio::kWritableNamesHint},
      {{"--crop", "out/{aspect}.png", "a.png", "b.png"}, "would write the same file"},
      {{"--crop", "{dir}/{name}.{ext}", "a.png"}, "--crop ./a.png would replace the input a.png"},
      {{"--crop", "{name}-s.png", "--saliency", "./{name}-s.png", "a.png"}, "would write the same file"},
  };
  const std::map<std::string, size_t> before = Snapshot(dir_);
  for (const Case& c : cases) {
    const ToolRun run = Run(c.args);
    EXPECT_EQ(run.status, 2) << c.message;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(Snapshot(dir_), before) << c.message;
  }
}

// A picture's outputs are one unit: when one cannot be written, none is left.
TEST_F(ToolSafetyTest, AFailedPictureLeavesNoOutputs) {
  WritePhoto("a.png", 120, 80, 1);
  WriteFile(Path("plain"), {1, 2, 3});  // a file where the crop's folder should be
  const ToolRun run = Run({"--json", "--draw", "d.png", "--saliency", "s.png", "--crop", "plain/c.png", "a.png"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find("\"error\":\"cannot create the folder plain: "), std::string::npos) << run.out;
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir_)) names.insert(e.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"a.png", "plain"}));
  fs::remove(Path("plain"));

  // The disk fills up during the second output: a 60 kB overlay fits under
  // the limit, the 120 kB crop of noise does not.
  std::vector<uint32_t> noise(300 * 200);
  uint32_t state = 5;
  for (uint32_t& p : noise) p = 0xFF000000u | ((state = state * 1664525u + 1013904223u) >> 8);
  fs::remove(Path("a.png"));
  WriteFile(Path("noise.png"), testing::RgbPng(300, 200, noise));
  const ToolRun full = Run({"--draw", "d.jpg", "--crop", "c.png", "noise.png"}, "", 0, 90 << 10);
  EXPECT_EQ(full.status, 1);
  EXPECT_EQ(full.err, "noise.png: cannot write c.png: File too large\n");
  names.clear();
  for (const auto& e : fs::directory_iterator(dir_)) names.insert(e.path().filename().string());
  EXPECT_EQ(names, std::set<std::string>{"noise.png"});
}

// A run's own output folders are not searched for inputs, so running the
// same command again does not crop the crops.
TEST_F(ToolSafetyTest, OutputFoldersAreNotCollectedAsInputs) {
  WritePhoto("photos/a.png", 120, 80, 1);
  WritePhoto("photos/sub/b.png", 80, 120, 2);
  fs::create_directory(Path("photos/crops"));
  fs::create_directory(Path("photos/sub/drawn"));
  const std::vector<std::string> args = {"--crop", "photos/crops", "--draw", "photos/sub/drawn", "photos"};
  const ToolRun first = Run(args);
  ASSERT_EQ(first.status, 0) << first.err;
  const ToolRun again = Run(args);
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(again.out, first.out);
  EXPECT_EQ(Lines(again.out).size(), 2u) << again.out;
  EXPECT_FALSE(fs::exists(Path("photos/crops/a-2.png")));
  // Named on the command line, an output folder is an input like any other.
  const ToolRun named = Run({"photos/crops"});
  EXPECT_EQ(named.status, 0) << named.err;
  EXPECT_EQ(Lines(named.out).size(), 2u) << named.out;
}

// Refused threads and exhausted memory cost speed or single pictures, never
// the run: with the address space too small for the threads asked for, every
// picture still gets its line.
TEST_F(ToolSafetyTest, TooFewThreadsOrTooLittleMemoryNeverAborts) {
  if (kAddressSanitizer) GTEST_SKIP() << "no address-space limit under AddressSanitizer";
  std::vector<std::string> args = {"-j", "15"};
  for (int i = 0; i < 16; ++i) {
    const std::string name = "p" + std::to_string(i) + ".png";
    WritePhoto(name, 160 + i, 120, 10 + i);
    args.push_back(name);
  }
  const ToolRun run = Run(args, "", rlim_t{256} << 20);
  EXPECT_EQ(run.status, 0) << run.err;  // an abort is 134
  EXPECT_EQ(Lines(run.out).size(), 16u) << run.out << run.err;
  EXPECT_NE(run.err.find("findrect: 16 files, 0 failed"), std::string::npos) << run.err;
}

// A PNG of width x height black pixels: a few hundred bytes a megapixel, so
// a small file that decodes to a large picture.
// rows rows of rowBytes zero bytes, as one zlib stream.
std::vector<uint8_t> DeflatedZeroRows(size_t rowBytes, uint32_t rows) {
  std::vector<uint8_t> out;
  z_stream z{};
  EXPECT_EQ(deflateInit(&z, 9), Z_OK);
  const std::vector<uint8_t> row(rowBytes, 0);
  std::vector<uint8_t> chunk(1 << 16);
  for (uint32_t r = 0; r <= rows; ++r) {
    z.next_in = const_cast<Bytef*>(row.data());
    z.avail_in = r < rows ? static_cast<uInt>(row.size()) : 0;
    const int flush = r < rows ? Z_NO_FLUSH : Z_FINISH;
    do {
      z.next_out = chunk.data();
      z.avail_out = static_cast<uInt>(chunk.size());
      deflate(&z, flush);
      out.insert(out.end(), chunk.data(), chunk.data() + (chunk.size() - z.avail_out));
    } while (z.avail_out == 0);
  }
  deflateEnd(&z);
  return out;
}

std::vector<uint8_t> BlackPng(uint32_t width, uint32_t height) {
  // Each row: the filter byte, then the samples.
  const std::vector<uint8_t> idat = DeflatedZeroRows(1 + size_t{width} * 3, height);
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  auto put32 = [&](uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) png.push_back(static_cast<uint8_t>(v >> s));
  };
  auto addChunk = [&](const char* type, const std::vector<uint8_t>& data) {
    put32(static_cast<uint32_t>(data.size()));
    const size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    put32(static_cast<uint32_t>(crc32(0, png.data() + start, static_cast<uInt>(png.size() - start))));
  };
  std::vector<uint8_t> header;
  for (uint32_t v : {width, height}) {
    for (int s = 24; s >= 0; s -= 8) header.push_back(static_cast<uint8_t>(v >> s));
  }
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8-bit RGB, not interlaced
  addChunk("IHDR", header);
  addChunk("IDAT", idat);
  addChunk("IEND", {});
  return png;
}

// Memory follows what the run needs, not what a header claims: a picture
// whose crop is empty is answered from its header, the crop alone never
// holds the full pixels, and pictures that together would not fit take
// turns instead of failing.
TEST_F(ToolSafetyTest, MemoryFollowsTheWorkNotTheHeader) {
  if (kAddressSanitizer) GTEST_SKIP() << "no address-space limit under AddressSanitizer";
  const std::vector<uint8_t> claim = testing::PngHeaderOnly(1, 250000000);
  std::vector<std::string> claims = {"-j4"};
  for (int i = 0; i < 4; ++i) {
    claims.push_back("claim" + std::to_string(i) + ".png");
    WriteFile(Path(claims.back()), claim);
  }
  const ToolRun lying = Run(claims, "", rlim_t{512} << 20);
  EXPECT_EQ(lying.status, 1);
  const std::vector<std::string> lines = Lines(lying.err);
  ASSERT_EQ(lines.size(), 5u) << lying.err;
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(lines[i], claims[i + 1] + ": aspect ratio \"1:1\" leaves no square: the short side is below the "
                                        "reduction step 524288 in the 1x250000000 picture");
  }

  // 36 megapixels in 100 kB: 144 MB of pixels when decoded whole.
  const std::vector<uint8_t> bomb = BlackPng(6000, 6000);
  WriteFile(Path("a.png"), bomb);
  WriteFile(Path("b.png"), bomb);
  const ToolRun crop = Run({"a.png"}, "", rlim_t{96} << 20);
  EXPECT_EQ(crop.status, 0) << crop.err;
  EXPECT_EQ(crop.out, "a.png  6000x6000  1:1 x=0 y=0 6000x6000  focus=3000,3000\n");
  fs::create_directory(Path("drawn"));
  const ToolRun drawn = Run({"-j2", "--draw", "drawn", "a.png", "b.png"}, "", rlim_t{256} << 20);
  EXPECT_EQ(drawn.status, 0) << drawn.err;
  EXPECT_TRUE(fs::exists(Path("drawn/a.png")) && fs::exists(Path("drawn/b.png")));

  // The budget can be set; a size it cannot hold is a usage error.
  const ToolRun set = Run({"--memory", "64M", "-j2", "a.png", "b.png"});
  EXPECT_EQ(set.status, 0) << set.err;
  for (const char* bad : {"12", "1x", "0G", "-5M", "2000000000G"}) {
    const ToolRun run = Run({"--memory", bad, "a.png"});
    EXPECT_EQ(run.status, 2) << bad;
    EXPECT_NE(run.err.find("--memory '" + std::string(bad) + "': expected a size"), std::string::npos) << run.err;
  }
}

#ifdef FINDRECT_HAVE_EXTRA_FORMATS
// A little-endian TIFF of width x height black RGB pixels in one deflated
// strip: 8000 x 8000 (192 MB of samples) in under 200 kB.
std::vector<uint8_t> OneStripTiff(uint32_t width, uint32_t height) {
  std::vector<uint8_t> data = DeflatedZeroRows(size_t{width} * 3, height);
  if (data.size() % 2 != 0) data.push_back(0);
  std::vector<uint8_t> tiff = {'I', 'I', 42, 0};
  auto put = [&](uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) tiff.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  const uint32_t ifd = 8 + static_cast<uint32_t>(data.size());
  put(ifd, 4);
  tiff.insert(tiff.end(), data.begin(), data.end());
  struct Entry {
    uint16_t tag, type;
    uint32_t count, value;
  };
  const uint32_t bitsAt = ifd + 2 + 10 * 12 + 4;  // three SHORTs after the directory
  const Entry entries[] = {{256, 4, 1, width},   {257, 4, 1, height}, {258, 3, 3, bitsAt},
                           {259, 3, 1, 8},       {262, 3, 1, 2},      {273, 4, 1, 8},
                           {277, 3, 1, 3},       {278, 4, 1, height}, {279, 4, 1, static_cast<uint32_t>(data.size())},
                           {284, 3, 1, 1}};
  put(10, 2);
  for (const Entry& e : entries) {
    put(e.tag, 2);
    put(e.type, 2);
    put(e.count, 4);
    put(e.value, 4);  // a SHORT sits in the low bytes, little-endian
  }
  put(0, 4);
  for (int i = 0; i < 3; ++i) put(8, 2);
  return tiff;
}

// --memory holds for every format at any -j: a decoder that holds more than
// a strip of rows is counted for what it holds (libwebp writes the whole
// picture before any row can be read), and a TIFF is read a row at a time
// even when one strip is the whole picture. Peak resident sizes, from the
// kernel's count for the finished process.
TEST_F(ToolSafetyTest, EveryFormatDecodesWithinTheBudget) {
  if (kAddressSanitizer) GTEST_SKIP() << "AddressSanitizer's shadow memory is resident too";
  std::vector<uint8_t> black(size_t{6000} * 6000 * 3, 0);
  std::vector<uint8_t> webp;
  std::string error;
  ASSERT_TRUE(Ok(imageio::EncodeImage(imageio::RasterView{6000, 6000, 3, black.data()}, imageio::ImageFormat::Webp,
                                   &webp), &error))
      << error;
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* size;
  };
  const Case cases[] = {{"strip.tif", OneStripTiff(8000, 8000), "8000x8000"}, {"flat.webp", webp, "6000x6000"}};
  for (const Case& c : cases) {
    const std::string folder = std::string("in-") + c.name;
    fs::create_directory(Path(folder));
    for (int i = 0; i < 6; ++i) WriteFile(Path(folder + "/" + std::to_string(i) + "-" + c.name), c.bytes);
    const ToolRun run = Run({"-j6", "--memory", "128M", folder});
    EXPECT_EQ(run.status, 0) << c.name << ": " << run.err;
    const std::vector<std::string> lines = Lines(run.out);
    ASSERT_EQ(lines.size(), 6u) << run.out;
    EXPECT_NE(lines[0].find(std::string("  ") + c.size + "  1:1 x=0 y=0 "), std::string::npos) << lines[0];
    // The budget (a WebP of 144 MB runs alone, over it), and what each of the
    // six workers keeps of the library's working memory between pictures.
    EXPECT_LT(run.maxResidentKb, (128 + 128) * 1024) << c.name;
  }
  // Alone, the whole-picture strip needs no more than its rows either.
  WriteFile(Path("strip.tif"), cases[0].bytes);
  const ToolRun alone = Run({"strip.tif"}, "", rlim_t{192} << 20);
  EXPECT_EQ(alone.status, 0) << alone.err;
}
#endif

// Nothing is passed over in silence, no limit the system does not have is
// added, and every failure gives the system's reason.
TEST_F(ToolSafetyTest, ClearErrorsInsteadOfSilence) {
  WritePhoto("tree/top.png", 90, 60, 1);
  {
    // A picture 3000 folders down: its path is longer than the system takes.
    int fd = open(Path("tree").c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    for (int i = 0; i < 3000; ++i) {
      ASSERT_EQ(mkdirat(fd, "d", 0755), 0);
      const int next = openat(fd, "d", O_RDONLY | O_DIRECTORY);
      close(fd);
      ASSERT_GE(fd = next, 0);
    }
    const std::vector<uint8_t> png = ReadFile(Path("tree/top.png"));
    const int file = openat(fd, "deep.png", O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(file, 0);
    ASSERT_EQ(write(file, png.data(), png.size()), static_cast<ssize_t>(png.size()));
    close(file);
    close(fd);
  }
  const ToolRun deep = Run({"tree"});
  EXPECT_EQ(deep.status, 1);
  EXPECT_NE(deep.err.find(": file name too long"), std::string::npos) << deep.err.substr(0, 300);
  EXPECT_NE(deep.err.find("findrect: 2 files, 1 failed"), std::string::npos) << deep.err.substr(0, 300);

  // The longest name a folder takes is a name the tool can write.
  const std::string longName(251, 'n');
  const ToolRun longest = Run({"--crop", longName + ".png", "tree/top.png"});
  EXPECT_EQ(longest.status, 0) << longest.err;
  EXPECT_TRUE(fs::exists(Path(longName + ".png")));

  WriteFile(Path("plain.txt"), {'x'});
  const ToolRun folder = Run({"--draw", "plain.txt/sub/{name}.png", "tree/top.png"});
  EXPECT_EQ(folder.status, 1);
  EXPECT_EQ(folder.err, "tree/top.png: cannot create the folder plain.txt/sub: not a directory\n");

  // One line per picture whatever its name holds.
  WritePhoto("two\nlines\x1b.png", 90, 60, 2);
  const ToolRun newline = Run({"two\nlines\x1b.png", "/proc/self/status"});
  EXPECT_EQ(newline.status, 1);
  EXPECT_EQ(Lines(newline.out).size(), 1u) << newline.out;
  EXPECT_EQ(newline.out.rfind("two\\nlines\\x1b.png  90x60  1:1 x=", 0), 0u) << newline.out;
  // A file the system says is empty is read to its end all the same.
  EXPECT_NE(newline.err.find(std::string("/proc/self/status: ") + imageio::kNotAPictureReason + "\n"),
            std::string::npos)
      << newline.err;

  // No crop is no crop, with or without an output asked for.
  WritePhoto("thin.png", 2000, 3, 3);
  for (const std::vector<std::string>& args : {std::vector<std::string>{"thin.png"},
                                               std::vector<std::string>{"--crop", "c.png", "thin.png"}}) {
    const ToolRun thin = Run(args);
    EXPECT_EQ(thin.status, 1) << args.size();
    EXPECT_EQ(thin.out, "");
    EXPECT_EQ(thin.err, "thin.png: aspect ratio \"1:1\" leaves no square: the short side is below the reduction step 4 in the 2000x3 picture\n");
  }
  EXPECT_FALSE(fs::exists(Path("c.png")));
}

// A file or a stream that is no picture is refused from its first bytes,
// however large: an 8 GB sparse file takes neither the time nor the memory
// to read it.
TEST_F(ToolSafetyTest, NonPicturesAreRefusedFromTheirSignature) {
  const int fd = open(Path("sparse.jpg").c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, off_t{8} << 30), 0);
  close(fd);
  const ToolRun run = Run({"sparse.jpg"}, "", kAddressSanitizer ? 0 : rlim_t{512} << 20);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, std::string("sparse.jpg: ") + imageio::kNotAPictureReason + "\n");

  // Standard input likewise: an endless stream of zeros is refused from its
  // first bytes, not read up to the size limit (2 GB) first.
  testing::SpawnOptions zeros;
  zeros.cwd = dir_;
  zeros.stdinPath = "/dev/zero";
  zeros.addressSpace = kAddressSanitizer ? 0 : rlim_t{512} << 20;
  zeros.timeoutSeconds = 60;
  const ToolRun piped = ToolFolderTest::Run({"-"}, zeros);
  EXPECT_EQ(piped.status, 1);
  EXPECT_EQ(piped.err, std::string("-: ") + imageio::kNotAPictureReason + "\n");
}


// An output that would land on an input is refused, whatever names it: a
// picture is taken for an earlier run's result only when its name proves it
// (a template of the run makes it from another picture, not from itself).
TEST_F(ToolSafetyTest, OutputsOnInputsAreRefusedNotSkipped) {
  fs::create_directory(Path("in"));
  WriteFile(Path("in/a.jpg"), testing::RgbJpeg(100, 70, testing::TestPhoto(100, 70, 3), 90));
  WritePhoto("in/b.png", 90, 130, 2);
  fs::create_directory_symlink(Path("in"), Path("outlink"));
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{"--size", "100x100", "-o", "{dir}/{name}.jpg", "in/"}, "-o in/a.jpg would replace the input in/a.jpg"},
      {{"--crop", "in/{name}.{ext}", "in/"}, "--crop in/a.jpg would replace the input in/a.jpg"},
      {{"--crop", "outlink/{name}.{ext}", "in"}, "--crop outlink/a.jpg would replace the input in/a.jpg"},
      {{"--draw", "outlink/%s.png", "in"}, "--draw outlink/b.png would replace the input in/b.png"},
  };
  const std::map<std::string, size_t> before = Snapshot(dir_);
  for (const Case& c : cases) {
    const ToolRun run = Run(c.args);
    EXPECT_EQ(run.status, 2) << c.message << "\n" << run.out << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(Snapshot(dir_), before) << c.message;
  }
  // An earlier run's thumbnail beside its picture, under the picture's own
  // name: the name proves nothing (in/b.jpg may be the user's), so it is refused.
  fs::remove(Path("in/a.jpg"));
  ASSERT_EQ(Run({"--size", "50x50", "-o", "{dir}/{name}.jpg", "in"}).status, 0);
  ASSERT_TRUE(fs::exists(Path("in/b.jpg")));
  const ToolRun again = Run({"--size", "50x50", "-o", "{dir}/{name}.jpg", "in"});
  EXPECT_EQ(again.status, 2);
  EXPECT_NE(again.err.find("-o in/b.jpg would replace the input in/b.jpg (if that is an earlier result, give the "
                           "outputs a name of their own, such as '{dir}/{name}-thumb.jpg')"),
            std::string::npos)
      << again.err;
  // Under a name the tool gave it, it is left out, and the run says so.
  fs::remove(Path("in/b.jpg"));
  const ToolRun first = Run({"--size", "50x50", "-o", "{dir}/{name}-t.jpg", "in"});
  ASSERT_EQ(first.status, 0) << first.err;
  const ToolRun named = Run({"--size", "50x50", "-o", "{dir}/{name}-t.jpg", "in"});
  EXPECT_EQ(named.status, 0) << named.err;
  EXPECT_EQ(named.out, first.out);
  EXPECT_EQ(named.err, "findrect: left out 1 earlier result of this command found among the inputs (in/b-t.jpg)\n");
  EXPECT_FALSE(fs::exists(Path("in/b-t-t.jpg")));
}

// When a picture's outputs cannot all take their names, each name keeps its
// old file: the renames that went through are taken back, and a name that
// had no file before has none after.
TEST_F(ToolSafetyTest, ARenameThatFailsHalfWayKeepsTheOldFiles) {
  WritePhoto("a.png", 120, 80, 1);
  // The saliency map's name is a folder that is not empty: its rename fails
  // after the crop's has replaced c.png.
  fs::create_directories(Path("a-s.png/inside"));
  const std::vector<uint8_t> old = {'o', 'l', 'd'};
  WriteFile(Path("c.png"), old);
  const ToolRun run = Run({"--crop", "c.png", "--draw", "d.png", "--saliency", "{name}-s.png", "a.png"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "a.png: cannot write a-s.png: Is a directory (the picture's other outputs were left as they were)\n");
  EXPECT_EQ(ReadFile(Path("c.png")), old);
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir_)) {
    if (e.path().filename().string().rfind(".std", 0) != 0) names.insert(e.path().filename().string());
  }
  EXPECT_EQ(names, (std::set<std::string>{"a.png", "a-s.png", "c.png"}));  // no d.png, no temporaries
  EXPECT_TRUE(fs::is_directory(Path("a-s.png/inside")));
}

// Smaller cases: one size asked twice, non-files named for what they are,
// and two runs writing one folder taking turns.
TEST_F(ToolSafetyTest, CollisionsKindsAndTurns) {
  WritePhoto("a.png", 120, 80, 1);
  const ToolRun twice = Run({"--size", "40x40,40x40", "-o", "t.jpg", "a.png"});
  EXPECT_EQ(twice.status, 2);
  EXPECT_NE(twice.err.find("--size 40x40 is asked twice"), std::string::npos) << twice.err;
  const ToolRun onDraw = Run({"-s", "40x40,30x30", "-o", "t.jpg", "--draw", "t-30x30.jpg", "a.png"});
  EXPECT_EQ(onDraw.status, 2);
  EXPECT_NE(onDraw.err.find("-o t-30x30.jpg: each output option needs its own file (--draw t-30x30.jpg"),
            std::string::npos)
      << onDraw.err;
  EXPECT_FALSE(fs::exists(Path("t.jpg")) || fs::exists(Path("t-40x40.jpg")));

  fs::create_symlink("/dev/zero", Path("zero.jpg"));
  ASSERT_EQ(mkfifo(Path("pipe.png").c_str(), 0644), 0);
  fs::create_directory(Path("folder.png"));
  const ToolRun kinds = Run({"zero.jpg", "pipe.png", "folder.png/"});
  EXPECT_EQ(kinds.status, 1);
  EXPECT_NE(kinds.err.find("zero.jpg: is a device, not a picture file\n"), std::string::npos) << kinds.err;
  EXPECT_NE(kinds.err.find("pipe.png: is a named pipe (FIFO), not a picture file\n"), std::string::npos) << kinds.err;

  // Another run holds the output folder: this one waits, writes nothing
  // meanwhile, and goes on when the folder is free.
  fs::create_directory(Path("out"));
  const int held = open(Path("out").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);  // not the tool's to keep
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  testing::SpawnOptions options;
  options.cwd = dir_;
  options.timeoutSeconds = 60;
  const pid_t pid = testing::SpawnTool({"--crop", "out/", "a.png"}, Path(".o"), Path(".e"), options);
  ASSERT_GT(pid, 0);
  for (int i = 0; i < 3000 && Slurp(Path(".e")).empty(); ++i) usleep(10000);
  EXPECT_EQ(Slurp(Path(".e")), "findrect: waiting for another findrect run that writes into " +
                                   fs::canonical(Path("out")).string() + "\n");
  EXPECT_TRUE(fs::is_empty(Path("out")));
  close(held);
  int wstatus = 0;
  ASSERT_EQ(waitpid(pid, &wstatus, 0), pid);
  EXPECT_EQ(testing::ExitStatus(wstatus), 0) << Slurp(Path(".e"));
  EXPECT_TRUE(fs::exists(Path("out/a.png")));
}

}  // namespace
}  // namespace findrect
