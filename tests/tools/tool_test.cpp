// SPDX-License-Identifier: Apache-2.0
// End-to-end tests of the findrect tool: the built program is run on real
// files and its output, exit status and written files are checked.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <png.h>

#include "findrect/findrect.h"
#include "test_pictures.h"
#include "tool_runner.h"
#include "findrect/imageio/image_decode.h"
#include "findrect/imageio/stored_rect.h"
#include "status_flag.h"

namespace findrect {
namespace {

namespace fs = std::filesystem;
using imageio::DecodedImage;
using imageio::DecodeImage;
using imageio::PixelVector;
using testing::ExitStatus;
using testing::Lines;
using testing::ReadFile;
using testing::Slurp;
using testing::ToolRun;
using testing::WriteFile;

DecodedImage DecodeFile(const std::string& path) {
  const std::vector<uint8_t> bytes = ReadFile(path);
  DecodedImage image;
  std::string error;
  EXPECT_TRUE(Ok(DecodeImage(bytes.data(), bytes.size(), 250000000, &image), &error)) << path << ": " << error;
  return image;
}

// The library's square for the decoded pixels by the model the tool runs
// unless told otherwise.
CropRect LibraryCrop(const DecodedImage& image, AnalysisModel model = DefaultModel) {
  std::vector<Crop> crops;
  EXPECT_TRUE(LocateCrops(ArgbPicture(image.argb.data(), image.width, image.height), {{1, 1}}, {},
                          AnalysisOptions{model}, &crops)
                  .ok());
  return crops.empty() ? CropRect{0, 0, 0, 0} : crops[0].rect;
}

// The library's square for the decoded pixels and boosts, by the tool's default model.
CropRect LibraryBoostedCrop(const DecodedImage& image, const std::vector<CropRect>& boosts) {
  Hints hints;
  for (const CropRect& b : boosts) hints.boosts.push_back(Boost{b, 1.0});
  std::vector<Crop> crops;
  EXPECT_TRUE(LocateCrops(ArgbPicture(image.argb.data(), image.width, image.height), {{1, 1}}, hints,
                          AnalysisOptions{DefaultModel}, &crops)
                  .ok());
  return crops.empty() ? CropRect{0, 0, 0, 0} : crops[0].rect;
}

// The library's focus for the decoded pixels and boosts.
FocusPoint LibraryFocus(const DecodedImage& image, const std::vector<CropRect>& boosts = {},
                        AnalysisOptions options = AnalysisOptions{DefaultModel}) {
  Hints hints;
  for (const CropRect& b : boosts) hints.boosts.push_back(Boost{b, 1.0});
  Analysis analysis;
  EXPECT_TRUE(
      Analysis::Run(ArgbPicture(image.argb.data(), image.width, image.height), hints, options, &analysis).ok());
  return analysis.Focus();
}

// Builds one element of the "crops" array. Tests compare whole output lines, so the order of the
// keys and the lack of spaces are part of the check. An empty cropFile leaves "outputs":{}. "kept"
// is fixed at true, so this fits runs without keep rectangles only; a run with them needs its own
// expectation.
std::string CropJson(const std::string& aspect, const CropRect& c, const std::string& cropFile = "") {
  return "{\"aspect\":\"" + aspect + "\",\"x\":" + std::to_string(c.x) + ",\"y\":" + std::to_string(c.y) +
         ",\"width\":" + std::to_string(c.width) + ",\"height\":" + std::to_string(c.height) +
         ",\"kept\":true,\"outputs\":{" + (cropFile.empty() ? "" : "\"crop\":\"" + cropFile + "\"") + "}}";
}

// A --json line of schema 2 (file names here need no escaping).
std::string ResultJson(const std::string& file, const DecodedImage& image, const FocusPoint& focus,
                       const std::vector<std::string>& crops, const std::string& outputs = "",
                       const std::string& model = AnalysisModelName(DefaultModel)) {
  std::string line = "{\"file\":\"" + file + "\",\"picture\":{\"width\":" + std::to_string(image.width) +
                     ",\"height\":" + std::to_string(image.height) + ",\"orientation\":" +
                     std::to_string(image.orientation) + "},\"coordinates\":\"upright\",\"model\":\"" + model +
                     "\",\"focus\":{\"x\":" +
                     std::to_string(focus.x) + ",\"y\":" + std::to_string(focus.y) + "},\"crops\":[";
  for (size_t i = 0; i < crops.size(); ++i) line += (i > 0 ? "," : "") + crops[i];
  return line + "],\"outputs\":{" + outputs + "}}";
}

// The line of the default run (1:1 only), with the boosts the square was found with.
std::string JsonFor(const std::string& file, const DecodedImage& image, const CropRect& c,
                    const std::vector<CropRect>& boosts = {}) {
  // The focus comes from a second analysis of the same pixels, apart from the one that gave c. The
  // boosts therefore have to be handed over again: left out, the line would pair a boosted square
  // with the focus of the unboosted picture.
  return ResultJson(file, image, LibraryFocus(image, boosts), {CropJson("1:1", c)});
}

// Stops right after "focus=". A caller that knows the focus appends "x,y" and compares the whole
// line; the JVM tests, whose recipe prints no focus, compare this much as a prefix.
std::string HumanFor(const std::string& file, int32_t width, int32_t height, const CropRect& c) {
  return file + "  " + std::to_string(width) + "x" + std::to_string(height) + "  1:1 x=" + std::to_string(c.x) +
         " y=" + std::to_string(c.y) + " " + std::to_string(c.width) + "x" + std::to_string(c.height) + "  focus=";
}

// FINDRECT_TEST_DATA is a macro that the build must define as a string: the folder of the sample
// pictures.
std::string DataFile(const char* name) { return std::string(FINDRECT_TEST_DATA) + "/" + name; }

#ifdef FINDRECT_JNI_CLASSPATH
// Runs the JVM recipe (CropWithJni) on files; its output, a line
// "width height x y cropWidth cropHeight" per file, goes to *out.
::testing::AssertionResult RunJvmRecipe(const std::vector<std::string>& files, std::string* out) {
  // popen hands this to a shell. FINDRECT_JAVA_ENV stands unquoted, so it may expand to several
  // NAME=value words for env, or to none; the paths stand in single quotes and so must not contain
  // one. Headless mode lets the JVM's imaging classes work on a machine without a display.
  std::string command = std::string("env ") + FINDRECT_JAVA_ENV + " '" + FINDRECT_JAVA +
                        "' -Djava.awt.headless=true -Djava.library.path='" + FINDRECT_JNI_LIBDIR + "' -cp '" +
                        FINDRECT_JNI_CLASSPATH + "' CropWithJni";
  for (const std::string& f : files) command += " '" + f + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return ::testing::AssertionFailure() << "cannot start " << command;
  // Drops what the caller's string held before, so that the line counts checked later belong to
  // this run alone.
  out->clear();
  // The size does not limit a line: fgets returns at most 255 characters at a time, and a longer
  // line arrives in pieces that are joined again in *out.
  char buf[256];
  while (fgets(buf, sizeof buf, pipe)) *out += buf;
  // pclose waits for the command and returns a wait status, not the bare exit code: on Linux an
  // exit with 1 shows here as 256. Only the comparison with 0 matters. The pipe carries standard
  // output alone, so the JVM's error messages go to the test's own stderr and are not in *out.
  const int status = pclose(pipe);
  if (status != 0) return ::testing::AssertionFailure() << "status " << status << "\n" << *out;
  return ::testing::AssertionSuccess();
}
#endif

// Fixture of the tests below. Run is inherited unchanged, so the tool works in the test's own
// working directory, without a time or memory limit; that is why files are named through Path() or
// DataFile() and not by bare names.
class ToolTest : public testing::ToolFolderTest {
 protected:
  ToolTest() : ToolFolderTest("tool") {}

  // A PNG of a generated photo, returned decoded for comparisons.
  void WritePhotoPng(const std::string& name, int32_t w, int32_t h, uint32_t seed) {
    WriteFile(Path(name), testing::RgbPng(w, h, testing::TestPhoto(w, h, seed)));
  }
};

// The tool must give the crop that the library gives for the decoded pixels,
// in both output forms, for the sample photos (three PNGs and a JPEG).
TEST_F(ToolTest, SamplePhotosGetTheLibrarysCrop) {
  const char* names[] = {"coffee.png", "rocket.jpg", "chelsea.png", "astronaut.png"};
  std::vector<std::string> args = {"--json", "-j", "4"};
  for (const char* n : names) args.push_back(DataFile(n));
  const ToolRun json = Run(args);
  ASSERT_EQ(json.status, 0) << json.err;
  args.erase(args.begin());
  const ToolRun human = Run(args);
  ASSERT_EQ(human.status, 0) << human.err;

  const std::vector<std::string> jsonLines = Lines(json.out), humanLines = Lines(human.out);
  ASSERT_EQ(jsonLines.size(), 4u) << json.out;
  ASSERT_EQ(humanLines.size(), 4u) << human.out;
  for (size_t i = 0; i < 4; ++i) {
    const std::string file = DataFile(names[i]);
    const DecodedImage image = DecodeFile(file);
    const CropRect c = LibraryCrop(image);
    int shift = 0;
    for (int32_t side = std::max(image.width, image.height); side > MaxWorkingSide; side >>= 1) ++shift;
    EXPECT_EQ(c.width, (std::min(image.width, image.height) >> shift) << shift) << file;
    EXPECT_EQ(jsonLines[i], JsonFor(file, image, c));
    const FocusPoint f = LibraryFocus(image);
    EXPECT_EQ(humanLines[i], HumanFor(file, image.width, image.height, c) + std::to_string(f.x) + "," +
                                 std::to_string(f.y));
  }
  EXPECT_NE(json.err.find("findrect: 4 files, 0 failed, "), std::string::npos) << json.err;
}

#ifdef FINDRECT_JNI_CLASSPATH
// The JVM path (ImageIO's PNG decoder, getRGB, GetLocationIC) and the tool
// with the seed model (GetLocationIC's) must agree on every PNG.
TEST_F(ToolTest, JniGivesTheSameCropAsTheTool) {
  WritePhotoPng("landscape.png", 900, 500, 11);
  WritePhotoPng("portrait.png", 300, 700, 12);
  const std::vector<std::string> files = {DataFile("coffee.png"), DataFile("chelsea.png"),
                                          DataFile("astronaut.png"), Path("landscape.png"),
                                          Path("portrait.png")};
  std::vector<std::string> args = {"--model", "seed"};
  args.insert(args.end(), files.begin(), files.end());
  const ToolRun tool = Run(args);
  ASSERT_EQ(tool.status, 0) << tool.err;

  std::string jvm;
  ASSERT_TRUE(RunJvmRecipe(files, &jvm));

  const std::vector<std::string> toolLines = Lines(tool.out), jvmLines = Lines(jvm);
  ASSERT_EQ(toolLines.size(), files.size());
  ASSERT_EQ(jvmLines.size(), files.size()) << jvm;
  for (size_t i = 0; i < files.size(); ++i) {
    int w, h, x, y, cw, ch;
    ASSERT_EQ(std::sscanf(jvmLines[i].c_str(), "%d %d %d %d %d %d", &w, &h, &x, &y, &cw, &ch), 6);
    EXPECT_EQ(cw, ch);
    EXPECT_EQ(toolLines[i].rfind(HumanFor(files[i], w, h, CropRect{x, y, cw, ch}), 0), 0u) << toolLines[i];
  }
}

// The documented JVM recipe (decode, turn upright by the EXIF orientation,
// GetLocationIC) and the tool with the seed model agree on rotated and
// mirrored JPEGs: both report the crop in the upright picture.
TEST_F(ToolTest, JniRecipeAndToolAgreeOnExifRotatedJpegs) {
  std::vector<std::string> files;
  for (int orientation : {3, 6, 8, 5}) {
    const std::vector<uint32_t> photo = testing::TestPhoto(700, 300, static_cast<uint32_t>(20 + orientation));
    const std::string name = Path("rotated" + std::to_string(orientation) + ".jpg");
    testing::WriteFile(name, testing::RgbJpeg(700, 300, photo, 92, testing::ExifOrientationPayload(orientation, orientation == 8)));
    files.push_back(name);
  }
  std::vector<std::string> args = {"--model", "seed"};
  args.insert(args.end(), files.begin(), files.end());
  const ToolRun tool = Run(args);
  ASSERT_EQ(tool.status, 0) << tool.err;
  std::string jvm;
  ASSERT_TRUE(RunJvmRecipe(files, &jvm));
  const std::vector<std::string> toolLines = Lines(tool.out), jvmLines = Lines(jvm);
  ASSERT_EQ(toolLines.size(), files.size()) << tool.out;
  ASSERT_EQ(jvmLines.size(), files.size()) << jvm;
  for (size_t i = 0; i < files.size(); ++i) {
    int w, h, x, y, cw, ch;
    ASSERT_EQ(std::sscanf(jvmLines[i].c_str(), "%d %d %d %d %d %d", &w, &h, &x, &y, &cw, &ch), 6);
    const bool swapped = i == 1 || i == 2 || i == 3;
    EXPECT_EQ(w, swapped ? 300 : 700) << files[i];
    EXPECT_EQ(toolLines[i].rfind(HumanFor(files[i], w, h, CropRect{x, y, cw, ch}), 0), 0u) << toolLines[i];
  }
}
#endif

// Every kind of bad input gets one "FILE: reason" line in its place, an
// error object with --json, no output file, and the batch goes on.
TEST_F(ToolTest, BadInputNeverStopsTheBatch) {
  const std::vector<uint32_t> photo = testing::TestPhoto(80, 60, 4);
  const std::vector<uint8_t> jpeg = testing::RgbJpeg(80, 60, photo, 90);
  std::vector<uint8_t> png = testing::RgbPng(80, 60, photo);
  WriteFile(Path("truncated.jpg"), std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + jpeg.size() / 2));
  // XOR with 0x81 flips the highest and the lowest bit, so each of these six bytes in the middle
  // of the file is certain to change, whatever it held.
  for (size_t i = png.size() / 2; i < png.size() / 2 + 6; ++i) png[i] ^= 0x81;
  WriteFile(Path("flipped.png"), png);
  WriteFile(Path("text.jpg"), {'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c', '\n'});
  WriteFile(Path("zero.png"), testing::PngHeaderOnly(0, 10));
  WriteFile(Path("huge.png"), testing::PngHeaderOnly(100000, 100000));
  WriteFile(Path("empty.png"), {});
  fs::create_directory(Path("album.jpg"));  // a folder with a picture's name and nothing in it
  fs::create_directory(Path("inner"));
  fs::create_directory(Path("inner/real"));
  fs::create_directory_symlink(Path("inner/real"), Path("inner/link.png"));  // a folder among pictures
  WritePhotoPng("good.png", 90, 60, 5);
  fs::create_directory(Path("out"));

  struct Bad {
    std::string file;
    const char* reason;
  };
  // The order of this table is the order of the arguments, and so the order in which both streams
  // must report: entry i is compared with line i of stderr and line i of stdout.
  const Bad bad[] = {
      {Path("missing.png"), "no such file"},
      {Path("album.jpg"), "no picture files (.jpg, .jpeg, .png"},
      {Path("inner/link.png"), "is a folder, not a picture"},
      {Path("text.jpg"), "not a JPEG"},
      {Path("empty.png"), "empty file"},
      {Path("truncated.jpg"), "JPEG: "},
      {Path("flipped.png"), "PNG: "},
      {Path("zero.png"), "PNG: "},
      {Path("huge.png"), "picture is 100000x100000, over the limit of 250000000 pixels"},
  };
  std::vector<std::string> args = {"--json", "--draw", Path("out")};
  // The link is not passed itself. Its parent folder is given, and the tool has to meet the link
  // while searching and report it under the link's path. The empty folder inner/real adds no line,
  // so the argument still yields exactly one.
  for (const Bad& b : bad) args.push_back(b.file == Path("inner/link.png") ? Path("inner") : b.file);
  args.push_back(Path("good.png"));
  const ToolRun run = Run(args);
  EXPECT_EQ(run.status, 1);

  const std::vector<std::string> errLines = Lines(run.err), outLines = Lines(run.out);
  // Both streams have ten lines for different reasons: stderr holds nine failures and the summary,
  // stdout nine error objects and the result of good.png.
  ASSERT_EQ(errLines.size(), std::size(bad) + 1) << run.err;  // one each, then the summary
  ASSERT_EQ(outLines.size(), std::size(bad) + 1) << run.out;
  for (size_t i = 0; i < std::size(bad); ++i) {
    EXPECT_EQ(errLines[i].rfind(bad[i].file + ": ", 0), 0u) << errLines[i];
    EXPECT_NE(errLines[i].find(bad[i].reason), std::string::npos) << errLines[i];
    EXPECT_EQ(outLines[i].rfind("{\"file\":\"" + bad[i].file + "\",", 0), 0u) << outLines[i];
    EXPECT_NE(outLines[i].find("\"error\":\""), std::string::npos) << outLines[i];
  }
  EXPECT_EQ(errLines.back().rfind("findrect: 10 files, 9 failed, ", 0), 0u) << errLines.back();
  // good.png was passed last, so its result is last. It is 90x60, and its square has the short
  // side, 60.
  EXPECT_NE(outLines.back().find("\"width\":60,\"height\":60,"), std::string::npos) << outLines.back();

  // Listing the whole folder, and not only looking for the expected name, also catches an empty or
  // partial file left for a picture that failed.
  std::set<std::string> written;
  for (const auto& e : fs::directory_iterator(Path("out"))) written.insert(e.path().filename().string());
  EXPECT_EQ(written, std::set<std::string>{"good.png"});
}

TEST_F(ToolTest, JsonEscapesFileNamesAndReasons) {
  const std::string name = Path("we\"ird\\\t\xC3\xA9\xFF.png");
  const ToolRun run = Run({"--json", name});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "{\"file\":\"" + Path("we\\\"ird\\\\\\t\xC3\xA9\\ufffd.png") +
                         "\",\"error\":\"no such file\"}\n");
}

TEST_F(ToolTest, UsageErrorsExitWithTwo) {
  WritePhotoPng("p.png", 60, 40, 1);
  fs::create_directory(Path("d"));
  const std::string p = Path("p.png");
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{}, "no input files"},
      {{"--frobnicate", p}, "unknown option '--frobnicate'"},
      {{p, "--draw"}, "option '--draw' needs a value"},
      // The library's rule and words (CheckHints), naming the second --boost.
      {{"--boost", "0,0,5,5", "--boost", "1,2,0,4", p},
       "--boost: boost 1 (1,2,0,4): width and height must be at least 1"},
      {{"--boost=1,2,3", p}, "expected x,y,w,h"},
      {{"--boost", "1,2,3,4,5", p}, "expected x,y,w,h"},
      {{"-j", "0", p}, "-j '0'"},
      {{"--jobs=many", p}, "-j 'many'"},
      {{"--max-pixels", "0", p}, "--max-pixels '0'"},
      {{"--draw", Path("out.gif"), p}, "use a .png, .jpg"},
      {{"--draw", Path("d"), "--crop", Path("d/"), p, p}, "each output option needs its own folder"},
      {{"--draw", Path("o.png"), "--segments", Path("o.png"), p}, "each output option needs its own file"},
      // The library's parser and words (ParseAspectRatio).
      {{"--aspect", "16", p}, "--aspect: aspect ratio \"16\": expected W:H or WxH"},
      {{"--model", "Photo", p}, "--model: model \"Photo\": expected seed or photo"},
      {{"--aspect=16:9,", p}, "--aspect: aspect ratio \"\": expected W:H or WxH"},
      {{"--aspect", "0:1", p}, "--aspect: aspect ratio \"0:1\""},
      {{"--aspect", "16:9", "--aspect", "10001x1", p}, "--aspect: aspect ratio \"10001x1\""},
      // One crop file cannot hold several ratios' crops: a template names each.
      {{"--aspect", "16:9,1:1", "--crop", Path("c.png"), p}, "for the crops of 2 ratios: put {aspect} in the name"},
      {{"--aspect", "16:9", "-o", Path("d"), "--aspect", "4:5", p}, "-o " + Path("d") + " names one file a picture"},
  };
  for (const Case& c : cases) {
    const ToolRun run = Run(c.args);
    EXPECT_EQ(run.status, 2) << c.message;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "") << c.message;
  }
  EXPECT_FALSE(fs::exists(Path("out.gif")));
}

TEST_F(ToolTest, HelpAndVersion) {
  const ToolRun help = Run({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: findrect [options] FILE|FOLDER|-...\n", 0), 0u);
  // The README's option list is the help, word for word.
  const std::string readme = Slurp(std::string(FINDRECT_TEST_DATA) + "/../../README.md");
  const std::string marker = "(a test compares them). -->\n```text\n";
  const size_t start = readme.find(marker);
  ASSERT_NE(start, std::string::npos) << "README.md has no option list";
  const size_t end = readme.find("```\n", start + marker.size());
  ASSERT_NE(end, std::string::npos);
  EXPECT_EQ(readme.substr(start + marker.size(), end - start - marker.size()), help.out)
      << "README.md's option list differs from findrect --help: paste the help into it";
  const ToolRun version = Run({"-V"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, std::string("findrect ") + FINDRECT_PROJECT_VERSION + "\nJSON output schema 2\n");
}

// Every ratio asked for, in order, from one analysis: the library's crops for
// the decoded pixels, the same whether the tool samples while decoding or
// decodes in full for an output, in both output forms, for each model (photo
// when none is asked for).
TEST_F(ToolTest, AspectsGiveTheLibrarysCropOfEachRatio) {
  const std::vector<AspectRatio> aspects = {{16, 9}, {4, 5}, {9, 16}, {3, 2}, {2, 3}, {1, 1}};
  const char* names[] = {"coffee.png", "rocket.jpg", "chelsea.png", "astronaut.png"};
  for (const AnalysisModel model : {AnalysisModel::kSeed, AnalysisModel::kPhoto}) {
    const std::string modelName = AnalysisModelName(model);
    std::vector<std::string> args = {"--json", "--aspect", "16:9,4x5", "--aspect", "9:16,3:2,2:3", "--aspect", "1:1"};
    // The default model without --model, the other by name.
    if (model != DefaultModel) args.insert(args.begin(), {"--model", modelName});
    for (const char* n : names) args.push_back(DataFile(n));
    const ToolRun json = Run(args);
    ASSERT_EQ(json.status, 0) << json.err;
    args.erase(std::find(args.begin(), args.end(), "--json"));
    const ToolRun human = Run(args);
    ASSERT_EQ(human.status, 0) << human.err;
    const std::vector<std::string> jsonLines = Lines(json.out), humanLines = Lines(human.out);
    ASSERT_EQ(jsonLines.size(), std::size(names));
    ASSERT_EQ(humanLines.size(), std::size(names)) << "no legend without --draw";
    for (size_t i = 0; i < std::size(names); ++i) {
      const std::string file = DataFile(names[i]);
      const DecodedImage image = DecodeFile(file);
      std::vector<Crop> crops;
      ASSERT_TRUE(LocateCrops(ArgbPicture(image.argb.data(), image.width, image.height), aspects, {},
                              AnalysisOptions{model}, &crops)
                      .ok());
      EXPECT_EQ(crops.back().rect.x, LibraryCrop(image, model).x);
      std::vector<std::string> cropJson;
      std::string humanLine = file + "  " + std::to_string(image.width) + "x" + std::to_string(image.height);
      for (const Crop& c : crops) {
        cropJson.push_back(CropJson(FormatAspectRatio(c.aspect), c.rect));
        humanLine += "  " + FormatAspectRatio(c.aspect) + " x=" + std::to_string(c.rect.x) + " y=" +
                     std::to_string(c.rect.y) + " " + std::to_string(c.rect.width) + "x" + std::to_string(c.rect.height);
      }
      const FocusPoint f = LibraryFocus(image, {}, AnalysisOptions{model});
      EXPECT_EQ(jsonLines[i], ResultJson(file, image, f, cropJson, "", modelName));
      EXPECT_EQ(humanLines[i], humanLine + "  focus=" + std::to_string(f.x) + "," + std::to_string(f.y));
    }
  }

  // With an output the picture is decoded in full: the same crops.
  const ToolRun drawn = Run({"--json", "--aspect", "16:9,4:5", "--draw", Path("d.png"), DataFile("coffee.png")});
  ASSERT_EQ(drawn.status, 0) << drawn.err;
  const ToolRun sampled = Run({"--json", "--aspect", "16:9,4:5", DataFile("coffee.png")});
  const std::string outputs = ",\"outputs\":{\"draw\":\"" + Path("d.png") + "\"}}";
  ASSERT_GE(drawn.out.size(), outputs.size());
  EXPECT_EQ(drawn.out.substr(0, drawn.out.size() - outputs.size() - 1) + ",\"outputs\":{}}\n", sampled.out);

  // A shape with no crop in one picture fails that picture, in the library's words.
  const ToolRun thin = Run({"--aspect", "1:1,10000:1", DataFile("coffee.png"), DataFile("chelsea.png")});
  EXPECT_EQ(thin.status, 1);
  EXPECT_NE(thin.err.find(DataFile("coffee.png") + ": aspect ratio \"10000:1\" leaves a crop under one pixel high"),
            std::string::npos) << thin.err;
  EXPECT_EQ(thin.out, "");
}

// --draw with several ratios draws every crop, each in its own colour (red
// first), and the human output names the colours once.
TEST_F(ToolTest, DrawShowsEveryRatioInItsColour) {
  const std::string photo = DataFile("chelsea.png");
  const ToolRun run = Run({"--aspect", "16:9,9:16,1:1", "--draw", Path("d.png"), photo});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 2u) << run.out;
  EXPECT_EQ(lines[0], "legend  16:9 red  9:16 green  1:1 blue");

  const DecodedImage input = DecodeFile(photo);
  std::vector<Crop> crops;
  ASSERT_TRUE(LocateCrops(ArgbPicture(input.argb.data(), input.width, input.height), {{16, 9}, {9, 16}, {1, 1}}, {},
                          AnalysisOptions{DefaultModel}, &crops)
                  .ok());
  PixelVector drawn = input.argb;
  const uint32_t colours[] = {0xFFFF0000u, 0xFF00E040u, 0xFF2080FFu};
  for (size_t i = 0; i < crops.size(); ++i) {
    ASSERT_TRUE(DrawCropBorder(drawn.data(), input.width, input.height, crops[i].rect, colours[i]).ok());
  }
  EXPECT_TRUE(DecodeFile(Path("d.png")).argb == drawn) << "overlay differs from DrawCropBorder's";

  // One ratio: no legend, the red border alone; JSON has no legend either.
  const ToolRun one = Run({"--draw", Path("one.png"), photo});
  EXPECT_EQ(Lines(one.out).size(), 1u) << one.out;
  const ToolRun json = Run({"--json", "--aspect", "16:9,1:1", "--draw", Path("j.png"), photo});
  EXPECT_EQ(json.out.rfind("{\"file\":", 0), 0u) << json.out;
}

// Pictures of very different sizes finish out of order on many workers; the
// report must still follow the input order and equal a one-worker run.
TEST_F(ToolTest, WorkersChangeNeitherResultsNorOrder) {
  fs::create_directory(Path("set"));
  fs::create_directory(Path("set/sub"));
  const struct {
    const char* name;
    int32_t w, h;
  } pictures[] = {{"set/a_big.png", 1400, 900}, {"set/b.JPG", 64, 96},     {"set/c.png", 700, 300},
                  {"set/d.Jpeg", 40, 30},       {"set/e.png", 120, 500},   {"set/sub/f.png", 1000, 999},
                  {"set/sub/g.jpg", 333, 222},  {"set/h.PNG", 50, 50},     {"set/i.png", 2000, 3}};
  uint32_t seed = 20;
  for (const auto& p : pictures) {
    const std::vector<uint32_t> photo = testing::TestPhoto(p.w, p.h, seed++);
    const std::string ext = fs::path(p.name).extension().string();
    const bool jpeg = ext != ".png" && ext != ".PNG";
    WriteFile(Path(p.name), jpeg ? testing::RgbJpeg(p.w, p.h, photo, 90) : testing::RgbPng(p.w, p.h, photo));
  }
  WriteFile(Path("set/notes.txt"), {'x'});  // not picked: wrong extension

  const ToolRun one = Run({"--json", "-j", "1", Path("set")});
  const ToolRun many = Run({"--json", "-j8", Path("set")});
  ASSERT_EQ(one.status, 1) << one.err;  // the 2000 x 3 picture has no square
  ASSERT_EQ(many.status, 1) << many.err;
  EXPECT_EQ(one.out, many.out);
  const std::vector<std::string> lines = Lines(many.out);
  const char* order[] = {"set/a_big.png", "set/b.JPG", "set/c.png", "set/d.Jpeg", "set/e.png",
                         "set/h.PNG",     "set/i.png", "set/sub/f.png", "set/sub/g.jpg"};
  ASSERT_EQ(lines.size(), std::size(order)) << many.out;
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].rfind("{\"file\":\"" + Path(order[i]) + "\",", 0), 0u) << lines[i];
  }
  // A 2000 x 3 picture reduces to nothing at the step 4: no square, an error
  // and not a zero rectangle.
  EXPECT_NE(lines[6].find("\"error\":\"aspect ratio \\\"1:1\\\" leaves no square"), std::string::npos)
      << lines[6];
  EXPECT_NE(many.err.find("findrect: 9 files, 1 failed, "), std::string::npos) << many.err;

  // Thumbnails: what a worker keeps from picture to picture (the reduced
  // copies, the analysis's arrays) serves pictures of every size in turn and
  // changes no byte: each file is the one a run of its picture alone writes.
  ASSERT_EQ(Run({"-j", "2", "--size", "64x64,100x40", "-o", Path("t/{name}-{size}.png"), Path("set")}).status, 1);
  for (const auto& p : pictures) {
    if (std::string(p.name) == "set/i.png") continue;  // no square
    ASSERT_EQ(Run({"--size", "64x64,100x40", "-o", Path("alone/{name}-{size}.png"), Path(p.name)}).status, 0) << p.name;
    const std::string stem = fs::path(p.name).stem().string();
    for (const char* size : {"64x64", "100x40"}) {
      const std::string file = stem + "-" + size + ".png";
      EXPECT_EQ(ReadFile(Path("t/" + file)), ReadFile(Path("alone/" + file))) << file;
    }
  }
}

// Each output is what the library computed: the drawn border, the crop's
// pixels, the fused map and the segment labels (with the seed model, whose
// first interface AnalyseSquareCrop hands them all out).
TEST_F(ToolTest, OutputsShowWhatTheSearchSaw) {
  const std::string photo = DataFile("coffee.png");
  const ToolRun run = Run({"--json", "--model", "seed", "--draw", Path("d.png"), "--crop", Path("c.png"),
                           "--saliency", Path("s.png"), "--segments", Path("g.png"), photo});
  ASSERT_EQ(run.status, 0) << run.err;
  const DecodedImage input = DecodeFile(photo);
  CropAnalysis analysis;
  ASSERT_TRUE(AnalyseSquareCrop(input.argb.data(), input.width, input.height, {}, &analysis));
  const CropRect c = analysis.crop;
  const AnalysisOptions seed{AnalysisModel::kSeed};
  EXPECT_EQ(run.out, ResultJson(photo, input, LibraryFocus(input, {}, seed),
                                {CropJson("1:1", LibraryCrop(input, AnalysisModel::kSeed), Path("c.png"))},
                                "\"draw\":\"" + Path("d.png") + "\",\"saliency\":\"" + Path("s.png") +
                                    "\",\"segments\":\"" + Path("g.png") + "\"",
                                "seed") +
                         "\n");

  PixelVector drawn = input.argb;
  DrawSalientRect(drawn.data(), input.width, input.height, c.x, c.y, c.width, c.height);
  const DecodedImage d = DecodeFile(Path("d.png"));
  EXPECT_EQ(d.width, input.width);
  EXPECT_TRUE(d.argb == drawn) << "overlay differs from DrawSalientRect's";

  const DecodedImage crop = DecodeFile(Path("c.png"));
  ASSERT_EQ(crop.width, c.width);
  ASSERT_EQ(crop.height, c.height);
  for (int32_t r = 0; r < c.height; r += 7) {
    for (int32_t col = 0; col < c.width; col += 5) {
      ASSERT_EQ(crop.argb[r * crop.width + col], input.argb[(c.y + r) * input.width + c.x + col]);
    }
  }

  const DecodedImage s = DecodeFile(Path("s.png"));
  ASSERT_EQ(s.width, analysis.workingWidth);
  ASSERT_EQ(s.height, analysis.workingHeight);
  for (size_t i = 0; i < s.argb.size(); ++i) {
    const uint32_t v = analysis.fusedMap[i];
    ASSERT_EQ(s.argb[i], 0xFF000000u | v << 16 | v << 8 | v) << "pixel " << i;
  }

  const DecodedImage g = DecodeFile(Path("g.png"));
  ASSERT_EQ(g.width, analysis.workingWidth);
  ASSERT_EQ(g.argb.size(), analysis.segmentLabels.size());
  std::map<int32_t, uint32_t> colourOf;
  std::set<uint32_t> colours;
  for (size_t i = 0; i < g.argb.size(); ++i) {
    auto [it, fresh] = colourOf.emplace(analysis.segmentLabels[i], g.argb[i]);
    ASSERT_EQ(it->second, g.argb[i]) << "one region, two colours";
    if (fresh) colours.insert(g.argb[i]);
  }
  EXPECT_EQ(colours.size(), colourOf.size()) << "two regions share a colour";
  EXPECT_EQ(static_cast<int32_t>(colourOf.size()), analysis.regionCount);

  const ToolRun jpeg = Run({"--crop", Path("c.JPG"), photo});
  ASSERT_EQ(jpeg.status, 0) << jpeg.err;
  const std::vector<uint8_t> bytes = ReadFile(Path("c.JPG"));
  ASSERT_GE(bytes.size(), 3u);
  EXPECT_EQ(bytes[0], 0xFF);
  EXPECT_EQ(bytes[1], 0xD8);
  EXPECT_EQ(DecodeFile(Path("c.JPG")).width, c.width);
}

// Two inputs share the name x.png, so their outputs would meet in the folder; the later one gets a
// number added to its name. The rest of the test checks the formats chosen and that inputs are not
// overwritten.
TEST_F(ToolTest, SeveralInputsWriteIntoFolders) {
  fs::create_directories(Path("a"));
  fs::create_directories(Path("b"));
  WritePhotoPng("a/x.png", 120, 80, 1);
  WritePhotoPng("b/x.png", 90, 140, 2);
  for (const char* folder : {"drawn", "crops", "maps"}) fs::create_directory(Path(folder));
  const ToolRun run = Run({"--draw", Path("drawn"), "--crop", Path("crops"), "--saliency", Path("maps"),
                           Path("a"), Path("b"), DataFile("rocket.jpg")});
  ASSERT_EQ(run.status, 0) << run.err;
  for (const char* folder : {"drawn", "crops", "maps"}) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(Path(folder))) names.insert(e.path().filename().string());
    // The second x.png becomes x-2.png. Drawn pictures and crops keep the format of their input,
    // so rocket stays a .jpg there, but its map is written as .png.
    const std::set<std::string> expected =
        std::string(folder) == "maps" ? std::set<std::string>{"x.png", "x-2.png", "rocket.png"}
                                      : std::set<std::string>{"x.png", "x-2.png", "rocket.jpg"};
    EXPECT_EQ(names, expected) << folder;
  }
  // The widths tell which input got which name: a/x.png is 120x80 and gives a square of 80,
  // b/x.png is 90x140 and gives 90. The plain name goes to the input passed first.
  EXPECT_EQ(DecodeFile(Path("crops/x.png")).width, 80);
  EXPECT_EQ(DecodeFile(Path("crops/x-2.png")).width, 90);
  EXPECT_EQ(ReadFile(Path("drawn/rocket.jpg"))[0], 0xFF);  // JPEG in, JPEG out

  // Writing crops over the pictures themselves is refused before any work.
  const std::vector<uint8_t> before = ReadFile(Path("a/x.png"));
  // The folder is both the input and the place for the crops, so the crop of x.png would land on
  // x.png itself.
  const ToolRun over = Run({"--crop", Path("a"), Path("a")});
  EXPECT_EQ(over.status, 2);
  EXPECT_NE(over.err.find("would replace the input " + Path("a/x.png")), std::string::npos) << over.err;
  EXPECT_EQ(ReadFile(Path("a/x.png")), before);
}

// The stored picture is 64x32 with a colour per quarter: red and green above blue and white.
// Orientation 6 makes it 32x64 upright, and the colours found in the overlay show that it was
// turned the right way, which the size alone could not tell from a turn the other way.
TEST_F(ToolTest, ExifOrientationIsAppliedFirst) {
  std::vector<uint32_t> quadrants(64 * 32);
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 64; ++x) {
      quadrants[y * 64 + x] = y < 16 ? (x < 32 ? 0xFFFF0000u : 0xFF00FF00u) : (x < 32 ? 0xFF0000FFu : 0xFFFFFFFFu);
    }
  }
  WriteFile(Path("o6.jpg"), testing::RgbJpeg(64, 32, quadrants, 95, testing::ExifOrientationPayload(6, false)));
  const ToolRun run = Run({"--draw", Path("o6.png"), Path("o6.jpg")});
  ASSERT_EQ(run.status, 0) << run.err;
  int y = -1;
  // The path becomes part of the sscanf format, so it must not contain a percent sign. One
  // converted value means that the text before it matched: the upright size 32x64 and x=0. The
  // square's y is not fixed here; it is read to know where the border lies.
  ASSERT_EQ(std::sscanf(run.out.c_str(), (Path("o6.jpg") + "  32x64  1:1 x=0 y=%d 32x32").c_str(), &y), 1)
      << run.out;
  const DecodedImage upright = DecodeFile(Path("o6.png"));
  ASSERT_EQ(upright.width, 32);
  ASSERT_EQ(upright.height, 64);
  // A row clear of the drawn border, which covers rows y, y+1, y+30, y+31
  // (its columns 0, 1, 30, 31 are never sampled).
  auto clearRow = [&](std::initializer_list<int> rows) {
    for (int r : rows) {
      if (r != y && r != y + 1 && r != y + 30 && r != y + 31) return r;
    }
    return -1;
  };
  // Each list spans at most 22 rows with gaps of 6 or 8, while the border rows are two pairs 30
  // rows apart. The border can therefore hit at most one candidate per list, and -1 is never
  // returned. With y = 8 the border covers 8, 9, 38 and 39: top is 6, and bottom moves on from 38
  // to 46.
  const int top = clearRow({6, 12, 18, 24}), bottom = clearRow({38, 46, 54, 60});
  // Allows each colour channel to be off by 40, because the colours went through JPEG; alpha is
  // not compared. The sampled columns 8 and 24 are the middles of the two halves, well away from
  // the edge at column 16, where JPEG blends the colours.
  auto near = [&](int x, int row, uint32_t want) {
    const uint32_t got = upright.argb[row * 32 + x];
    for (int s = 0; s < 24; s += 8) {
      if (std::abs(int((got >> s) & 255) - int((want >> s) & 255)) > 40) return false;
    }
    return true;
  };
  // Rotated a quarter turn clockwise: blue | red over white | green.
  EXPECT_TRUE(near(8, top, 0xFF0000FFu));
  EXPECT_TRUE(near(24, top, 0xFFFF0000u));
  EXPECT_TRUE(near(8, bottom, 0xFFFFFFFFu));
  EXPECT_TRUE(near(24, bottom, 0xFF00FF00u));
}

// --keep-metadata: the EXIF of a picture the tool turned upright says
// upright, whatever form its orientation tag takes (a hand-made LONG, which
// viewers honour and the rewriter used to leave), and a block whose tag
// cannot be set back (IFD0 counting more entries than it holds, which the
// reader read anyway) is dropped rather than copied saying "turn me".
TEST_F(ToolTest, KeptExifNeverTurnsTheUprightCropAgain) {
  const std::vector<uint32_t> pixels = testing::TestPhoto(48, 32, 6);
  struct Case {
    const char* name;
    uint16_t type;
    uint16_t extraEntries;
    bool kept;
  };
  for (const Case& c : {Case{"long.jpg", 4, 0, true}, Case{"overrun.jpg", 3, 40, false}}) {
    testing::ExifOrientationLayout layout;
    layout.type = c.type;
    layout.extraEntries = c.extraEntries;
    WriteFile(Path(c.name), testing::RgbJpeg(48, 32, pixels, 95, testing::ExifOrientationPayload(layout)));
    const std::string out = Path(std::string("crop-") + c.name);
    const ToolRun run = Run({"--keep-metadata", "--crop", out, Path(c.name)});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<uint8_t> bytes = ReadFile(out);
    DecodedImage crop;
    imageio::PictureMetadata metadata;
    std::string error;
    ASSERT_TRUE(Ok(DecodeImage(bytes.data(), bytes.size(), 1u << 20, &crop, &metadata), &error)) << error;
    EXPECT_EQ(metadata.exif.empty(), !c.kept) << c.name;
    EXPECT_EQ(crop.orientation, 1) << c.name << ": the crop would be turned again";
  }
}

// Asked for the crop alone, the tool samples while decoding; its crops must be
// the library's on the full upright pixels, for pictures reduced by a step
// above 1, in every orientation, with and without boosts.
TEST_F(ToolTest, CropAloneIsTheLibrarysOnTheFullPixels) {
  const int32_t w = 1100, h = 700;  // a step of 4
  const std::vector<uint32_t> photo = testing::TestPhoto(w, h, 21);
  std::vector<std::string> args = {"--json"};
  for (int o = 1; o <= 8; ++o) {
    const std::string name = Path("o" + std::to_string(o) + ".jpg");
    WriteFile(name, testing::LayoutJpeg(w, h, photo, 90, {2, 2}, testing::ExifOrientationPayload(o, false)));
    args.push_back(name);
  }
  const ToolRun run = Run(args);
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 8u) << run.out;
  for (size_t i = 0; i < 8; ++i) {
    const DecodedImage image = DecodeFile(args[i + 1]);
    EXPECT_EQ(lines[i], JsonFor(args[i + 1], image, LibraryCrop(image)));
  }

  const std::string turned = args[6];  // orientation 6: 700 x 1100 upright
  const DecodedImage image = DecodeFile(turned);
  const std::vector<CropRect> boosts = {{500, 40, 150, 90}};
  const CropRect expected = LibraryBoostedCrop(image, boosts);
  const ToolRun boosted = Run({"--json", "--boost", "500,40,150,90", turned});
  ASSERT_EQ(boosted.status, 0) << boosted.err;
  EXPECT_EQ(boosted.out, JsonFor(turned, image, expected, boosts) + "\n");
}

// Every PNG layout of the same colours gives the same crop as plain RGB.
TEST_F(ToolTest, PngLayoutsGiveTheSameCrop) {
  const int32_t w = 160, h = 100;
  const std::vector<uint32_t> photo = testing::TestPhoto(w, h, 31);
  // Turns the photo into raw PNG rows. For 16 bits the sample byte is written twice, so 0x12
  // becomes 0x1212, the exact 16-bit equivalent of the 8-bit value. The value 256 cannot be a
  // sample and marks the absent alpha. An alpha of 17 is nearly transparent, and the crop must
  // still be that of the plain colours.
  auto rowsOf = [&](int bytesPerSample, bool alpha) {
    std::vector<std::vector<uint8_t>> rows;
    for (int32_t r = 0; r < h; ++r) {
      std::vector<uint8_t> row;
      for (int32_t c = 0; c < w; ++c) {
        const uint32_t v = photo[r * w + c];
        for (uint32_t s : {(v >> 16) & 255, (v >> 8) & 255, v & 255, alpha ? 17u : 256u}) {
          if (s == 256u) continue;
          for (int b = 0; b < bytesPerSample; ++b) row.push_back(static_cast<uint8_t>(s));
        }
      }
      rows.push_back(row);
    }
    return rows;
  };
  // The fields depend on each other: bytes must be depth / 8, and alpha must be true exactly for
  // the RGBA colour type, or the rows would not have the length the header promises.
  struct Layout {
    const char* name;
    int colourType, depth, bytes;
    bool alpha, interlaced;
  };
  const Layout layouts[] = {{"rgb.png", PNG_COLOR_TYPE_RGB, 8, 1, false, false},
                            {"rgb16.png", PNG_COLOR_TYPE_RGB, 16, 2, false, false},
                            {"rgba.png", PNG_COLOR_TYPE_RGBA, 8, 1, true, false},
                            {"adam7.png", PNG_COLOR_TYPE_RGB, 8, 1, false, true},
                            {"rgba16_adam7.png", PNG_COLOR_TYPE_RGBA, 16, 2, true, true}};
  std::vector<std::string> args = {"--json"};
  for (const Layout& l : layouts) {
    testing::PngPicture picture;
    picture.width = w;
    picture.height = h;
    picture.colourType = l.colourType;
    picture.bitDepth = l.depth;
    picture.interlaced = l.interlaced;
    picture.rows = rowsOf(l.bytes, l.alpha);
    WriteFile(Path(l.name), testing::EncodePng(picture));
    args.push_back(Path(l.name));
  }
  // Grey and palette pictures of their own, checked against the library.
  testing::PngPicture grey;
  grey.width = w;
  grey.height = h;
  grey.colourType = PNG_COLOR_TYPE_GRAY;
  // Copied while grey has its size but no rows yet; after this only the colour type, the palette
  // and the rows are set.
  testing::PngPicture palette = grey;
  palette.colourType = PNG_COLOR_TYPE_PALETTE;
  // Index i stands for the colour (i, 255 - i, i / 2), so 200 gives (200, 55, 100). With 256
  // entries, each possible byte is a valid index.
  for (int i = 0; i < 256; ++i) palette.paletteRgb.insert(palette.paletteRgb.end(), {uint8_t(i), uint8_t(255 - i), uint8_t(i / 2)});
  for (int32_t r = 0; r < h; ++r) {
    std::vector<uint8_t> row;
    // Shifting by 8 and cutting to a byte leaves the green sample. The same bytes serve as grey
    // levels in one picture and as palette indices in the other, so the two files decode to
    // different colours.
    for (int32_t c = 0; c < w; ++c) row.push_back(static_cast<uint8_t>(photo[r * w + c] >> 8));
    grey.rows.push_back(row);
    palette.rows.push_back(row);
  }
  WriteFile(Path("grey.png"), testing::EncodePng(grey));
  WriteFile(Path("palette.png"), testing::EncodePng(palette));
  args.push_back(Path("grey.png"));
  args.push_back(Path("palette.png"));

  const ToolRun run = Run(args);
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), std::size(layouts) + 2);
  // Built from the generated pixels without decoding a file, so the expected crop and focus do not
  // depend on the PNG decoder under test.
  DecodedImage plain;
  plain.width = w;
  plain.height = h;
  plain.argb.assign(photo.begin(), photo.end());
  const CropRect expected = LibraryCrop(plain);
  for (size_t i = 0; i < std::size(layouts); ++i) {
    EXPECT_EQ(lines[i], JsonFor(Path(layouts[i].name), plain, expected));
  }
  for (const char* name : {"grey.png", "palette.png"}) {
    const DecodedImage image = DecodeFile(Path(name));
    // The lines follow the arguments: the five RGB layouts first, then grey at index 5 and palette
    // at index 6.
    EXPECT_EQ(lines[name[0] == 'g' ? std::size(layouts) : std::size(layouts) + 1],
              JsonFor(Path(name), image, LibraryCrop(image)));
  }
}

TEST_F(ToolTest, BoostsGoToTheBoostedSearch) {
  const std::string photo = DataFile("coffee.png");
  const DecodedImage image = DecodeFile(photo);
  const std::vector<std::vector<CropRect>> sets = {
      {{520, 10, 60, 60}}, {{0, 300, 50, 100}, {300, 0, 10, 10}}, {{0, 0, 600, 400}}};
  for (const std::vector<CropRect>& boosts : sets) {
    std::vector<std::string> args = {"--json"};
    for (const CropRect& b : boosts) {
      args.push_back("--boost");
      args.push_back(std::to_string(b.x) + "," + std::to_string(b.y) + "," + std::to_string(b.width) + "," +
                     std::to_string(b.height));
    }
    args.push_back(photo);
    const CropRect expected = LibraryBoostedCrop(image, boosts);
    const ToolRun run = Run(args);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, JsonFor(photo, image, expected, boosts) + "\n") << args[2];
  }
}

// The library clips boosts to the picture and ignores one wholly outside:
// the tool adds no rule of its own.
TEST_F(ToolTest, BoostsAreClippedToThePicture) {
  const std::string photo = DataFile("coffee.png");
  const DecodedImage image = DecodeFile(photo);
  struct Case {
    const char* boost;
    std::vector<CropRect> clipped;  // what the library is given
  };
  const Case cases[] = {
      {"-100,-50,200,150", {{0, 0, 100, 100}}},
      {"500,300,1000,1000", {{500, 300, 100, 100}}},
      {"700,0,20,20", {}},
      {"-2147483648,0,2147483647,10", {}},
  };
  for (const Case& c : cases) {
    const CropRect expected = LibraryBoostedCrop(image, c.clipped);
    const ToolRun run = Run({"--json", "--boost", c.boost, photo});
    ASSERT_EQ(run.status, 0) << c.boost << ": " << run.err;
    EXPECT_EQ(run.out, JsonFor(photo, image, expected, c.clipped) + "\n") << c.boost;
  }
}

// Killing the tool mid-batch leaves only whole pictures in the output folder.
TEST_F(ToolTest, InterruptedRunLeavesNoPartialFile) {
  fs::create_directory(Path("in"));
  // Enough large pictures that the run should still be busy when the signal arrives, shortly after
  // the second output appears.
  for (int i = 0; i < 24; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "in/p%02d.png", i);
    WritePhotoPng(name, 1200, 800, 100 + i);
  }
  fs::create_directory(Path("out"));
  // SpawnTool and not Run, because Run returns only after the tool has ended.
  const pid_t pid = testing::SpawnTool({"-j", "2", "--draw", Path("out"), Path("in")}, Path(".o"), Path(".e"));
  ASSERT_GT(pid, 0);
  // The deadline keeps a tool that writes nothing from holding the test for ever: after a minute
  // the loop ends and the process is stopped all the same.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    size_t finished = 0;
    for (const auto& e : fs::directory_iterator(Path("out"))) finished += e.path().extension() == ".png";
    if (finished >= 2) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // The process has not been waited for yet, so its number cannot have been given to another
  // process, even if the tool had already finished. Its status is not checked, because it may have
  // ended by the signal or by itself.
  kill(pid, SIGTERM);
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  for (const auto& e : fs::directory_iterator(Path("out"))) {
    const std::string name = e.path().filename().string();
    EXPECT_EQ(name.find(".tmp"), std::string::npos) << "temporary left behind: " << name;
    if (name.find(".tmp") == std::string::npos) {
      // Decoding the whole file, and not only finding it, is what shows that a picture under its
      // final name is complete.
      EXPECT_EQ(DecodeFile(e.path().string()).width, 1200) << name;
    }
  }
}

// A result that cannot be written is a failure, never a silent success.
TEST_F(ToolTest, WriteFailuresAreFailures) {
  WritePhotoPng("p.png", 60, 40, 1);
  WriteFile(Path("plain"), {1});
  const ToolRun notAFolder = Run({"--draw", Path("plain/folder.png"), Path("p.png")});
  EXPECT_EQ(notAFolder.status, 1);
  EXPECT_NE(notAFolder.err.find(Path("p.png") + ": cannot create the folder " + Path("plain")), std::string::npos)
      << notAFolder.err;

  const pid_t pid = testing::SpawnTool({Path("p.png")}, "/dev/full", Path(".e"));
  ASSERT_GT(pid, 0);
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  EXPECT_EQ(ExitStatus(wstatus), 1);
  EXPECT_NE(Slurp(Path(".e")).find("cannot write the results"), std::string::npos);
}

// The bar is for people watching a terminal, never for a file or a pipe.
TEST_F(ToolTest, ProgressBarOnlyOnATerminal) {
  WritePhotoPng("p1.png", 60, 40, 1);
  WritePhotoPng("p2.png", 40, 60, 2);
  {
    // Tries once whether a pseudo-terminal can be had. GTEST_SKIP returns from the function it
    // stands in, so it works here in the test body but could not stand in the lambda below, which
    // returns a string.
    int master = -1, slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) GTEST_SKIP() << "no pseudo-terminals here";
    close(master);
    close(slave);
  }
  auto onTerminal = [&](const std::vector<std::string>& args) {
    int master = -1, slave = -1;
    EXPECT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    // Both descriptors close when the tool is started. The copy that dup2 puts at descriptor 2
    // does not inherit the flag, so stderr stays connected to the terminal.
    fcntl(master, F_SETFD, FD_CLOEXEC);
    fcntl(slave, F_SETFD, FD_CLOEXEC);  // the child's copy is its stderr alone
    testing::SpawnOptions toTerminal;
    toTerminal.errFd = slave;
    // The path for stderr may be empty, because SpawnTool opens it only when errFd is negative.
    const pid_t pid = testing::SpawnTool(args, Path(".o"), "", toTerminal);
    // Must come before the reading: as long as this process holds the terminal end open, read on
    // master would wait for ever after the tool has exited.
    close(slave);
    std::string seen;
    char buf[512];
    for (;;) {
      const ssize_t n = read(master, buf, sizeof buf);  // EIO once the tool has exited
      if (n <= 0) break;
      seen.append(buf, static_cast<size_t>(n));
    }
    close(master);
    // The process is waited for only after its output has been read to the end. In the other
    // order, a tool blocked on a full terminal buffer and a test waiting for it to exit would hang
    // each other.
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    EXPECT_EQ(ExitStatus(wstatus), 0) << seen;
    return seen;
  };
  const std::string two = onTerminal({Path("p1.png"), Path("p2.png")});
  EXPECT_NE(two.find("] 2/2"), std::string::npos) << two;
  EXPECT_NE(two.find("findrect: 2 files, 0 failed"), std::string::npos) << two;
  const std::string one = onTerminal({Path("p1.png")});
  // One picture gives no bar even on a terminal; the opening bracket is looked for as the sign of
  // one.
  EXPECT_EQ(one.find('['), std::string::npos) << one;
  const ToolRun piped = Run({Path("p1.png"), Path("p2.png")});
  // Run sends stderr to a file, so a carriage return, with which a bar goes back to redraw its
  // line, must not occur.
  EXPECT_EQ(piped.err.find('\r'), std::string::npos) << piped.err;
}

}  // namespace
}  // namespace findrect

namespace findrect {
namespace {

// The library's crops for the decoded pixels, ratios and hints.
std::vector<Crop> LibraryCrops(const DecodedImage& image, const std::vector<AspectRatio>& aspects, const Hints& hints) {
  std::vector<Crop> crops;
  Analysis analysis;
  EXPECT_TRUE(Analysis::Run(ArgbPicture(image.argb.data(), image.width, image.height), hints,
                            AnalysisOptions{DefaultModel}, &analysis)
                  .ok());
  EXPECT_TRUE(analysis.FindCrops(aspects, &crops).ok());
  return crops;
}

// The piece of the human output that describes one crop, for example "9:16 x=0 y=0 224x400"; tests
// look for it anywhere in a picture's line.
std::string CropText(const Crop& c) {
  return FormatAspectRatio(c.aspect) + " x=" + std::to_string(c.rect.x) + " y=" + std::to_string(c.rect.y) + " " +
         std::to_string(c.rect.width) + "x" + std::to_string(c.rect.height);
}

// A manifest steers each picture of one batch with its own hints, matched by
// the path as given or by base name; a picture it does not name gets none; a
// bad line fails only the picture it names.
TEST_F(ToolTest, HintsManifestSteersEachPictureOnItsOwn) {
  const DecodedImage coffee = DecodeFile(DataFile("coffee.png"));
  fs::create_directories(Path("set"));
  fs::copy_file(DataFile("coffee.png"), Path("set/a.png"));
  fs::copy_file(DataFile("coffee.png"), Path("set/b.png"));
  fs::copy_file(DataFile("coffee.png"), Path("set/c.png"));
  fs::copy_file(DataFile("coffee.png"), Path("set/d.png"));
  const std::string manifest =
      "{\"file\":\"" + Path("set/a.png") + "\",\"boosts\":[{\"x\":0,\"y\":0,\"width\":60,\"height\":400,\"weight\":3}]}\n"
      "{\"file\":\"b.png\",\"boosts\":[{\"x\":540,\"y\":0,\"width\":60,\"height\":400}],"
      "\"keep\":[{\"x\":0,\"y\":100,\"width\":40,\"height\":40}]}\n"
      "{\"file\":\"d.png\",\"boosts\":[{\"x\":1,\"y\":2,\"width\":3}]}\n";
  WriteFile(Path("hints.jsonl"), std::vector<uint8_t>(manifest.begin(), manifest.end()));
  const ToolRun run = Run({"--hints", Path("hints.jsonl"), "--aspect", "1:1,9:16", Path("set/a.png"),
                           Path("set/b.png"), Path("set/c.png"), Path("set/d.png")});
  EXPECT_EQ(run.status, 1) << run.err;  // d.png's line is bad
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 3u) << run.out;

  const std::vector<AspectRatio> aspects = {{1, 1}, {9, 16}};
  Hints a, b;
  a.boosts.push_back(Boost{CropRect{0, 0, 60, 400}, 3.0});
  b.boosts.push_back(Boost{CropRect{540, 0, 60, 400}, 1.0});
  b.keep.push_back(CropRect{0, 100, 40, 40});
  const std::vector<Crop> forA = LibraryCrops(coffee, aspects, a), forB = LibraryCrops(coffee, aspects, b),
                          forC = LibraryCrops(coffee, aspects, Hints{});
  for (size_t i = 0; i < aspects.size(); ++i) {
    EXPECT_NE(lines[0].find(CropText(forA[i])), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find(CropText(forB[i])), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find(CropText(forC[i])), std::string::npos) << lines[2];
  }
  EXPECT_NE(forA[0].rect.x, forC[0].rect.x) << "the weighted boost moves the square";
  EXPECT_TRUE(forB[1].kept);  // a 9:16 slice can hold the keep box at the left edge
  EXPECT_NE(run.err.find(Path("set/d.png") + ": hints " + Path("hints.jsonl") + ":3: boost 1: missing \"height\""),
            std::string::npos)
      << run.err;

  // The keep rectangles' verdict, and a manifest that cannot be read.
  const ToolRun json = Run({"--json", "--hints", Path("hints.jsonl"), Path("set/b.png")});
  EXPECT_NE(json.out.find("\"kept\":true"), std::string::npos) << json.out;
  const ToolRun missing = Run({"--hints", Path("nowhere.jsonl"), Path("set/a.png")});
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.err.find("--hints " + Path("nowhere.jsonl") + ": cannot open it"), std::string::npos)
      << missing.err;
}

// What the manifest cannot say: a line that no picture can be blamed for
// refuses the run before any work; an unreadable number after the name fails
// that picture with its line; more boosts than the library takes fail the
// picture in the library's words, on the command line a usage error.
TEST_F(ToolTest, HintsManifestRefusesWhatItCannotRead) {
  fs::create_directories(Path("set"));
  fs::copy_file(DataFile("coffee.png"), Path("set/a.png"));
  fs::copy_file(DataFile("coffee.png"), Path("set/b.png"));
  fs::copy_file(DataFile("coffee.png"), Path("set/c.png"));
  std::string many = "{\"file\":\"c.png\",\"boosts\":[";
  for (size_t i = 0; i <= MaxBoosts; ++i) many += std::string(i == 0 ? "" : ",") + "{\"x\":1,\"y\":1,\"width\":9,\"height\":9}";
  many += "]}\n";
  const std::string manifest =
      "{\"file\":\"a.png\",\"keep\":[{\"x\":0,\"y\":0,\"width\":9,\"height\":9}],"
      "\"boosts\":[{\"x\":0,\"y\":0,\"width\":9,\"height\":9,\"weight\":1e400}]}\n" + many;
  WriteFile(Path("hints.jsonl"), std::vector<uint8_t>(manifest.begin(), manifest.end()));
  const ToolRun run = Run({"--hints", Path("hints.jsonl"), Path("set/a.png"), Path("set/b.png"), Path("set/c.png")});
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_EQ(Lines(run.out).size(), 1u) << run.out;  // b.png alone
  EXPECT_NE(run.err.find(Path("set/a.png") + ": hints " + Path("hints.jsonl") + ":1: number overflow"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find(Path("set/c.png") + ": " + std::to_string(MaxBoosts + 1) + " boosts: at most " +
                         std::to_string(MaxBoosts) + " are allowed"),
            std::string::npos)
      << run.err;

  const std::string unnamed = "{\"file\":\"b.png\"}\n{\"boosts\":[{\"weight\":1e400}],\"file\":\"a.png\"}\n";
  WriteFile(Path("bad.jsonl"), std::vector<uint8_t>(unnamed.begin(), unnamed.end()));
  const ToolRun refused = Run({"--hints", Path("bad.jsonl"), "-o", Path("out/{name}.png"), Path("set/a.png")});
  EXPECT_EQ(refused.status, 2) << refused.err;
  EXPECT_EQ(refused.out, "");
  EXPECT_FALSE(fs::exists(Path("out")));
  EXPECT_NE(refused.err.find("--hints " + Path("bad.jsonl") + ":2: number overflow"), std::string::npos) << refused.err;

  std::vector<std::string> args;
  for (size_t i = 0; i <= MaxBoosts; ++i) args.insert(args.end(), {"--boost", "1,1,9,9"});
  args.push_back(Path("set/a.png"));
  const ToolRun flags = Run(args);
  EXPECT_EQ(flags.status, 2);
  EXPECT_NE(flags.err.find(std::to_string(MaxBoosts + 1) + " boosts: at most"), std::string::npos) << flags.err;
}

// {aspect} in a template is the ratio asked for; an overlay that draws
// several holds them all in its name.
TEST_F(ToolTest, AspectPlaceholderNamesTheRatio) {
  const ToolRun crop = Run({"--aspect", "16:9", "--crop", Path("out/{name}-{aspect}.jpg"), DataFile("coffee.png")});
  EXPECT_EQ(crop.status, 0) << crop.err;
  // The colon of the ratio becomes an x in a file name. The folder out did not exist before; the
  // tool made it for the template.
  EXPECT_TRUE(fs::exists(Path("out/coffee-16x9.jpg")));
  const ToolRun draw = Run({"--aspect", "16:9,1:1", "--draw", Path("d/{name}-{aspect}.png"), DataFile("coffee.png")});
  EXPECT_EQ(draw.status, 0) << draw.err;
  // Several ratios are joined with a plus sign, in the order asked for.
  EXPECT_TRUE(fs::exists(Path("d/coffee-16x9+1x1.png")));
}

// A boost wholly outside a picture is ignored, and the user hears of it.
TEST_F(ToolTest, IgnoredBoostsAreNamed) {
  const ToolRun run = Run({"--boost", "900,0,50,50", DataFile("coffee.png")});
  // The boost starts at x = 900 in a picture 600 wide. Ignoring it is a message only: the picture
  // still succeeds and the status stays 0.
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("boost 900,0,50,50 lies wholly outside the 600x400 picture: ignored"), std::string::npos)
      << run.err;
}

// The JSON says which orientation turned the stored file upright, and
// --stored-coordinates gives the crop in the stored pixels: the rectangle
// there holds the same pixels as the upright crop.
TEST_F(ToolTest, StoredCoordinatesMapTheUprightCropBack) {
  const std::vector<uint32_t> photo = testing::TestPhoto(700, 300, 31);
  for (int orientation : {1, 3, 6, 8}) {
    SCOPED_TRACE(orientation);
    const std::string name = Path("o" + std::to_string(orientation) + ".jpg");
    testing::WriteFile(name, testing::RgbJpeg(700, 300, photo, 92, testing::ExifOrientationPayload(orientation, false)));
    const ToolRun upright = Run({"--json", name});
    const ToolRun stored = Run({"--json", "--stored-coordinates", name});
    ASSERT_EQ(upright.status, 0) << upright.err;
    ASSERT_EQ(stored.status, 0) << stored.err;
    EXPECT_NE(upright.out.find("\"orientation\":" + std::to_string(orientation) + "},\"coordinates\":\"upright\""),
              std::string::npos)
        << upright.out;
    EXPECT_NE(stored.out.find("\"coordinates\":\"stored\""), std::string::npos) << stored.out;
    const DecodedImage image = DecodeFile(name);
    const Crop square = LibraryCrops(image, {{1, 1}}, Hints{})[0];
    // StoredRect takes the upright size, 300x700 for the orientations 6 and 8. For 6, the upright
    // y of the square becomes the stored x, and the stored y is 0. For 8 the direction is
    // reversed: an upright y of 100 gives a stored x of 700 - 100 - 300 = 300.
    const CropRect back = imageio::StoredRect(orientation, image.width, image.height, square.rect);
    const std::string expected = "\"aspect\":\"1:1\",\"x\":" + std::to_string(back.x) + ",\"y\":" +
                                 std::to_string(back.y) + ",\"width\":" + std::to_string(back.width) +
                                 ",\"height\":" + std::to_string(back.height);
    EXPECT_NE(stored.out.find(expected), std::string::npos) << stored.out;
    // 300 high in the file, so the square is 300 on a side wherever it lies.
    EXPECT_EQ(back.width, 300);
    // The stored picture is 700 wide. A square mapped with width and height confused could reach
    // past that edge.
    EXPECT_LE(back.x + back.width, 700);
  }
}

// With several ratios, a crop template naming {aspect} writes one crop per
// ratio, each listed with its crop in the JSON; the files hold the crops'
// pixels.
TEST_F(ToolTest, OneCropFilePerRatioThroughTheAspectPlaceholder) {
  WritePhotoPng("p.png", 160, 100, 4);
  const ToolRun run = Run({"--json", "--aspect", "16:9,1:1", "--aspect", "4:5", "-o", Path("c/{name}-{aspect}.png"),
                           Path("p.png")});
  ASSERT_EQ(run.status, 0) << run.err;
  const DecodedImage image = DecodeFile(Path("p.png"));
  Analysis analysis;
  ASSERT_TRUE(
      Analysis::Run(ArgbPicture(image.argb.data(), image.width, image.height), {}, AnalysisOptions{DefaultModel}, &analysis)
          .ok());
  std::vector<Crop> crops;
  ASSERT_TRUE(analysis.FindCrops({{16, 9}, {1, 1}, {4, 5}}, &crops).ok());
  const char* names[] = {"16:9", "1:1", "4:5"};
  const char* files[] = {"c/p-16x9.png", "c/p-1x1.png", "c/p-4x5.png"};
  std::vector<std::string> expected;
  for (size_t i = 0; i < crops.size(); ++i) {
    expected.push_back(CropJson(names[i], crops[i].rect, Path(files[i])));
    const DecodedImage written = DecodeFile(Path(files[i]));
    ASSERT_EQ(written.width, crops[i].rect.width) << files[i];
    ASSERT_EQ(written.height, crops[i].rect.height) << files[i];
    for (int32_t y = 0; y < written.height; ++y) {
      for (int32_t x = 0; x < written.width; ++x) {
        ASSERT_EQ(written.argb[y * written.width + x],
                  image.argb[(crops[i].rect.y + y) * image.width + crops[i].rect.x + x])
            << files[i] << " at " << x << "," << y;
      }
    }
  }
  EXPECT_EQ(run.out, ResultJson(Path("p.png"), image, analysis.Focus(), expected) + "\n");
}

// Messages name what the user typed and can change; output names are read
// as vipsthumbnail's users write them; nothing is said to be written that
// was not.
TEST_F(ToolTest, MessagesSpeakTheUsersWords) {
  fs::create_directories(Path("a"));
  fs::create_directories(Path("b"));
  WritePhotoPng("a/x.png", 90, 60, 1);
  WritePhotoPng("b/x.png", 60, 90, 2);
  WritePhotoPng("p.png", 70, 50, 3);
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      // The two inputs that collide, not two identical outputs.
      {{"-o", "out/{name}.png", "a/x.png", "b/x.png"},
       "-o out/x.png is named for both a/x.png and b/x.png: the two would write the same file"},
      {{"--draw", "{name}-d.png", "--crop", "./{name}-d.png", "p.png"},
       "--draw p-d.png and --crop ./p-d.png (for p.png) would write the same file"},
      // A plain name for several pictures: a template in the same folder.
      {{"-o", "t5/x.jpg", "a/x.png", "p.png"},
       "-o t5/x.jpg names one file for 2 pictures: name an existing folder, or a template such as 't5/{name}.jpg'"},
      {{"-o", "-", "a/x.png", "p.png"}, "-o - writes one picture: give one input file"},
      {{"--crop", "-", "--aspect", "1:1,2:1", "p.png"}, "--crop - writes one picture: ask for one --aspect"},
      {{"--saliency", "{name}-{size}.png", "p.png"}, "{size} names a thumbnail's size"},
  };
  for (const Case& c : cases) {
    const ToolRun run = Run(c.args, testing::SpawnOptions{dir_});
    EXPECT_EQ(run.status, 2) << c.message;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(Path("out")) || fs::exists(Path("t5")));
  }

  // %s is {name}; a plain name's missing folder is made, as a template's.
  testing::SpawnOptions here{dir_};
  const ToolRun percent = Run({"-o", "sq/%s.png", "a", "p.png"}, here);
  ASSERT_EQ(percent.status, 0) << percent.err;
  EXPECT_TRUE(fs::exists(Path("sq/x.png")) && fs::exists(Path("sq/p.png")));
  EXPECT_FALSE(fs::exists(Path("sq/%s.png")));
  const ToolRun made = Run({"--draw", "new/deep/d.png", "p.png"}, here);
  EXPECT_EQ(made.status, 0) << made.err;
  EXPECT_TRUE(fs::is_regular_file(Path("new/deep/d.png")));

  // A picture that cannot reach standard output is no success, and its
  // line does not list it as written.
  testing::SpawnOptions full{dir_};
  const pid_t pid = testing::SpawnTool({"--json", "-o", "-", "p.png"}, "/dev/full", Path(".e"), full);
  ASSERT_GT(pid, 0);
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  EXPECT_EQ(ExitStatus(wstatus), 1);
  const std::string err = Slurp(Path(".e"));
  EXPECT_NE(err.find("p.png: cannot write the picture to standard output\n"), std::string::npos) << err;
  EXPECT_NE(err.find("{\"file\":\"p.png\",\"picture\":"), std::string::npos) << err;
  EXPECT_EQ(err.find("\"crop\":\"-\""), std::string::npos) << err;
}

// A picture of exactly the pixel limit is read; one pixel more is refused,
// on the road that samples while decoding and on the one that decodes whole.
TEST_F(ToolTest, ThePixelLimitIsInclusive) {
  WritePhotoPng("at.png", 100, 60, 1);
  WritePhotoPng("over.png", 101, 60, 2);
  WriteFile(Path("at.jpg"), testing::RgbJpeg(60, 100, testing::TestPhoto(60, 100, 3), 90));
  WriteFile(Path("over.jpg"), testing::RgbJpeg(60, 101, testing::TestPhoto(60, 101, 4), 90));
  for (const std::vector<std::string>& outputs : {std::vector<std::string>{},
                                                  std::vector<std::string>{"--crop", Path("c/{name}.{ext}")}}) {
    std::vector<std::string> args = {"--max-pixels", "6000", "-j", "1"};
    args.insert(args.end(), outputs.begin(), outputs.end());
    for (const char* name : {"at.png", "over.png", "at.jpg", "over.jpg"}) args.push_back(Path(name));
    const ToolRun run = Run(args);
    EXPECT_EQ(run.status, 1) << outputs.size();
    const std::vector<std::string> lines = Lines(run.out);
    ASSERT_EQ(lines.size(), 2u) << run.out << run.err;
    EXPECT_EQ(lines[0].rfind(Path("at.png") + "  100x60  ", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1].rfind(Path("at.jpg") + "  60x100  ", 0), 0u) << lines[1];
    EXPECT_NE(run.err.find(Path("over.png") + ": PNG: picture is 101x60, over the limit of 6000 pixels"),
              std::string::npos) << run.err;
    EXPECT_NE(run.err.find(Path("over.jpg") + ": "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("60x101, over the limit of 6000 pixels"), std::string::npos) << run.err;
  }
}

}  // namespace
}  // namespace findrect
