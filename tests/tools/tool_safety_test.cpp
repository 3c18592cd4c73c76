// SPDX-License-Identifier: Apache-2.0
// End-to-end tests of what the findrect tool must never do: lose or replace
// a user's file, leave a failed picture's outputs behind, feed its outputs
// back in, abort, pass over an entry in silence, or let a picture's header
// decide how much memory it takes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "findrect/imageio/image_decode.h"
#include "test_pictures.h"

namespace findrect {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::WriteFile;

struct ToolRun {
  int status = -1;  // exit status, or 128 + signal
  std::string out;
  std::string err;
};

std::string Slurp(const std::string& path) {
  const std::vector<uint8_t> bytes = ReadFile(path);
  return std::string(bytes.begin(), bytes.end());
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Every file under root (links not followed) with its contents: what a run
// that is refused must leave exactly as it was.
std::map<std::string, std::string> Snapshot(const std::string& root) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    const std::string name = e.path().string();
    if (e.is_symlink()) {
      files[name] = "-> " + fs::read_symlink(e.path()).string();
    } else if (e.is_directory()) {
      files[name] = "/";
    } else if (name.find("/.std") == std::string::npos) {
      files[name] = Slurp(name);
    }
  }
  return files;
}

class ToolSafetyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "findrect-safety-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    // rm walks folders by handle, so it also removes trees deeper than a
    // path may be long.
    const std::string command = "rm -rf '" + dir_ + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
  }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  // Runs the tool in folder cwd (the test's folder when empty), with the
  // address space limited to addressSpace bytes when it is not 0, and kills
  // it if it takes longer than a minute.
  ToolRun Run(const std::vector<std::string>& args, const std::string& cwd = "", rlim_t addressSpace = 0) {
    std::vector<std::string> argv = {FINDRECT_TOOL};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> raw;
    for (std::string& a : argv) raw.push_back(a.data());
    raw.push_back(nullptr);
    const std::string out = Path(".stdout"), err = Path(".stderr");
    const pid_t pid = fork();
    if (pid == 0) {
      const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int n = open("/dev/null", O_RDONLY);
      if (o < 0 || e < 0 || n < 0 || dup2(n, 0) < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0) _exit(126);
      if (chdir(cwd.empty() ? dir_.c_str() : cwd.c_str()) != 0) _exit(126);
      if (addressSpace != 0) {
        const rlimit limit{addressSpace, addressSpace};
        if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(126);
      }
      alarm(60);  // a run that hangs fails instead of stalling the suite
      execv(raw[0], raw.data());
      _exit(127);
    }
    ToolRun run;
    EXPECT_GT(pid, 0);
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    run.out = Slurp(out);
    run.err = Slurp(err);
    fs::remove(out);
    fs::remove(err);
    return run;
  }

  void WritePhoto(const std::string& name, int32_t w, int32_t h, uint32_t seed) {
    fs::create_directories(fs::path(Path(name)).parent_path());
    WriteFile(Path(name), testing::RgbPng(w, h, testing::TestPhoto(w, h, seed)));
  }

  std::string dir_;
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
      // Folders that do not exist yet, spelt two ways.
      {{"--draw", "new", "--crop", "new/x/..", "x", "photos"}, "each output option needs its own folder"},
  };
  const std::map<std::string, std::string> before = Snapshot(dir_);
  for (const Case& c : cases) {
    const ToolRun run = Run(c.args);
    EXPECT_EQ(run.status, 2) << c.message << "\n" << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "") << c.message;
    EXPECT_EQ(Snapshot(dir_), before) << "a refused run changed files: " << c.message;
  }
}

// A picture's outputs are one unit: when one cannot be written, none is left.
TEST_F(ToolSafetyTest, AFailedPictureLeavesNoOutputs) {
  WritePhoto("a.png", 120, 80, 1);
  const ToolRun run = Run({"--json", "--draw", "d.png", "--saliency", "s.png", "--crop", "missing/c.png", "a.png"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find("\"error\":\"cannot write missing/c.png: "), std::string::npos) << run.out;
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"a.png"});
}

// A run's own output folders are not searched for inputs, so running the
// same command again does not crop the crops.
TEST_F(ToolSafetyTest, OutputFoldersAreNotCollectedAsInputs) {
  WritePhoto("photos/a.png", 120, 80, 1);
  WritePhoto("photos/sub/b.png", 80, 120, 2);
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
  std::vector<std::string> args = {"-j", "15"};
  for (int i = 0; i < 16; ++i) {
    const std::string name = "p" + std::to_string(i) + ".png";
    WritePhoto(name, 160 + i, 120, 10 + i);
    args.push_back(name);
  }
  const ToolRun run = Run(args, "", rlim_t{256} << 20);
  EXPECT_LT(run.status, 2) << run.err;  // an abort is 134
  EXPECT_EQ(Lines(run.out).size() + Lines(run.err).size(), 17u) << run.out << run.err;
  EXPECT_NE(run.err.find("findrect: 16 files, "), std::string::npos) << run.err;
}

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
  const ToolRun folder = Run({"--draw", "plain.txt/sub/", "tree/top.png", "tree/top.png"});
  EXPECT_EQ(folder.status, 2);
  EXPECT_NE(folder.err.find("--draw plain.txt/sub/: cannot create the folder: not a directory"), std::string::npos)
      << folder.err;

  // One line per picture whatever its name holds.
  WritePhoto("two\nlines\x1b.png", 90, 60, 2);
  const ToolRun newline = Run({"two\nlines\x1b.png", "/proc/self/status"});
  EXPECT_EQ(newline.status, 1);
  EXPECT_EQ(Lines(newline.out).size(), 1u) << newline.out;
  EXPECT_EQ(newline.out.rfind("two\\nlines\\x1b.png  90x60  crop ", 0), 0u) << newline.out;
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
    EXPECT_EQ(thin.err, "thin.png: too small to crop: the short side of 3 pixels is below the reduction step of 4\n");
  }
  EXPECT_FALSE(fs::exists(Path("c.png")));
}

// A file that is no picture is refused from its first bytes, however large:
// an 8 GB sparse file takes neither the time nor the memory to read it.
TEST_F(ToolSafetyTest, NonPicturesAreRefusedFromTheirSignature) {
  const int fd = open(Path("sparse.jpg").c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, off_t{8} << 30), 0);
  close(fd);
  const ToolRun run = Run({"sparse.jpg"}, "", rlim_t{512} << 20);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, std::string("sparse.jpg: ") + imageio::kNotAPictureReason + "\n");
}

}  // namespace
}  // namespace findrect
