// SPDX-License-Identifier: Apache-2.0
// What a run of the tool maps, as the dynamic loader reports it
// (LD_DEBUG=files): a JPEG-only run none of the codec modules nor their
// libraries, a picture of another format its own module alone; and a tool
// without its modules names the one it misses, whatever the current folder
// or the environment offer in their place.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tool_runner.h"

namespace findrect {
namespace {

namespace fs = std::filesystem;
using testing::Lines;
using testing::ToolRun;

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// The files named by the loader's "file=NAME [N];  needed by ..." and
// "... dynamically loaded by ..." lines, in lower case.
std::set<std::string> MappedFiles(const std::string& log) {
  std::set<std::string> files;
  for (const std::string& line : Lines(log)) {
    const size_t at = line.find("file=");
    const size_t end = line.find(" [", at);
    if (at == std::string::npos || end == std::string::npos) continue;
    if (line.find("needed by") == std::string::npos && line.find("loaded by") == std::string::npos) continue;
    files.insert(Lower(line.substr(at + 5, end - at - 5)));
  }
  return files;
}

// By the files' own names: the folders above them (a build tree's, a
// checkout named after a codec) say nothing of what was loaded.
bool AnyContains(const std::set<std::string>& files, const std::string& part) {
  return std::any_of(files.begin(), files.end(), [&part](const std::string& file) {
    return file.find(part, file.find_last_of('/') + 1) != std::string::npos;
  });
}

// What only the other codecs bring: their libraries and what those pull in.
const char* const kOtherCodecParts[] = {"findrect-imageio-", "heif", "tiff", "webp", "swscale", "avutil",
                                        "x265", "de265", "dav1d", "libaom", "libva", "vdpau", "x11",
                                        "xcb", "opencl", "lcms"};

class CodecLoadingTest : public testing::ToolFolderTest {
 protected:
  CodecLoadingTest() : ToolFolderTest("codec-loading") {}

  // The run's stderr holds the loader's report besides the tool's own words.
  ToolRun RunLogged(const std::vector<std::string>& args) {
    setenv("LD_DEBUG", "files", 1);
    ToolRun run = Run(args);
    unsetenv("LD_DEBUG");
    return run;
  }

  static std::string Rocket() { return std::string(FINDRECT_TEST_DATA) + "/rocket.jpg"; }
};

// A crop, and thumbnails (resampled by the project's own code).
TEST_F(CodecLoadingTest, JpegRunMapsNoOtherCodec) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--json", Rocket()},
        std::vector<std::string>{"--size", "64x64,100x50", "-o", Path("t-{size}.jpg"), Rocket()}}) {
    const ToolRun run = RunLogged(args);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::set<std::string> files = MappedFiles(run.err);
    EXPECT_TRUE(AnyContains(files, "libjpeg")) << run.err;  // the report is read as it should be
    for (const char* part : kOtherCodecParts) EXPECT_FALSE(AnyContains(files, part)) << part << " in\n" << run.err;
  }
}

#ifdef FINDRECT_HAVE_EXTRA_FORMATS
TEST_F(CodecLoadingTest, PictureOfAnotherFormatLoadsItsModuleAlone) {
  ASSERT_EQ(Run({"--size", "64x64", "-o", Path("thumb.webp"), Rocket()}).status, 0);
  const ToolRun run = RunLogged({"--json", Path("thumb.webp")});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::set<std::string> files = MappedFiles(run.err);
  EXPECT_TRUE(AnyContains(files, "findrect-imageio-webp.so")) << run.err;
  EXPECT_TRUE(AnyContains(files, "libwebp")) << run.err;
  for (const char* part : {"heif", "tiff", "swscale", "-resize"}) {
    EXPECT_FALSE(AnyContains(files, part)) << part << " in\n" << run.err;
  }
}

TEST_F(CodecLoadingTest, ToolWithoutItsModulesNamesTheMissingOne) {
  ASSERT_EQ(Run({"--size", "64x64", "-o", Path("thumb.webp"), Rocket()}).status, 0);
  fs::create_directories(Path("bin"));
  const std::string copy = Path("bin/findrect");
  fs::copy_file(testing::ToolPath(), copy);
  // Neither the folder it starts in (from which the modules are where they
  // are from the built tool) nor the library path may stand in for them.
  testing::SpawnOptions options;
  options.program = copy;
  options.cwd = fs::path(testing::ToolPath()).parent_path().string();
  setenv("LD_LIBRARY_PATH", options.cwd.c_str(), 1);
  const ToolRun jpeg = Run({"--json", Rocket()}, options);
  const ToolRun webp = Run({"--json", Path("thumb.webp")}, options);
  unsetenv("LD_LIBRARY_PATH");
  EXPECT_EQ(jpeg.status, 0) << jpeg.err;  // JPEG needs no module
  EXPECT_NE(webp.status, 0);
  // Looked for beside the copy, by the path that leads from the tool to its modules.
  EXPECT_NE(webp.err.find("module " + fs::canonical(dir_).string() + "/"), std::string::npos) << webp.err;
  EXPECT_NE(webp.err.find("/findrect-imageio-webp.so: "), std::string::npos) << webp.err;
}
#endif

}  // namespace
}  // namespace findrect
