// SPDX-License-Identifier: Apache-2.0
#include "tool_runner.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace findrect {
namespace testing {
namespace {

namespace fs = std::filesystem;

// A cross build's programs run through the build's emulator (there is no
// binfmt_misc to start them by plain exec): its words, each followed by a
// comma, come before the tool's path. Empty in a native build.
#ifndef FINDRECT_TOOL_LAUNCHER
#define FINDRECT_TOOL_LAUNCHER
#endif

std::vector<std::string> ToolArgv(const std::vector<std::string>& args, const std::string& program = FINDRECT_TOOL) {
  std::vector<std::string> argv = {FINDRECT_TOOL_LAUNCHER program};
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

}  // namespace

int ExitStatus(int wstatus) { return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus); }

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string ToolPath() { return FINDRECT_TOOL; }

std::string ToolCommandLine() {
  std::string line;
  for (const std::string& word : ToolArgv({})) line += (line.empty() ? "'" : " '") + word + "'";
  return line;
}

pid_t SpawnTool(const std::vector<std::string>& args, const std::string& outPath, const std::string& errPath,
                const SpawnOptions& options) {
  // Everything the child needs is made before fork: between fork and exec
  // a threaded process may only make async-signal-safe calls.
  std::vector<std::string> argv = options.program.empty() ? ToolArgv(args) : ToolArgv(args, options.program);
  std::vector<char*> raw;
  for (std::string& a : argv) raw.push_back(a.data());
  raw.push_back(nullptr);
  const pid_t pid = fork();
  if (pid != 0) return pid;
  const int in = open(options.stdinPath.c_str(), O_RDONLY);
  const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int err = options.errFd >= 0 ? options.errFd : open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(126);
  if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
  if (options.addressSpace != 0) {
    const rlimit limit{options.addressSpace, options.addressSpace};
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(126);
  }
  if (options.fileSize != 0) {
    const rlimit limit{options.fileSize, options.fileSize};
    signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails with EFBIG
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
  }
  if (options.timeoutSeconds != 0) alarm(options.timeoutSeconds);
  execv(raw[0], raw.data());
  _exit(127);
}

ToolRun RunTool(const std::vector<std::string>& args, const std::string& outPath, const std::string& errPath,
                const SpawnOptions& options) {
  ToolRun run;
  const pid_t pid = SpawnTool(args, outPath, errPath, options);
  EXPECT_GT(pid, 0);
  if (pid <= 0) return run;
  int wstatus = 0;
  rusage usage{};
  wait4(pid, &wstatus, 0, &usage);
  run.status = ExitStatus(wstatus);
  run.maxResidentKb = usage.ru_maxrss;
  run.out = Slurp(outPath);
  run.err = Slurp(errPath);
  fs::remove(outPath);
  fs::remove(errPath);
  return run;
}

void ToolFolderTest::SetUp() {
  std::string pattern = (fs::temp_directory_path() / ("findrect-" + prefix_ + "-XXXXXX")).string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  dir_ = pattern;
}

void ToolFolderTest::TearDown() {
  if (dir_.empty()) return;
  // rm walks folders by handle, so it also removes trees deeper than a path
  // may be long.
  const std::string command = "rm -rf '" + dir_ + "'";
  EXPECT_EQ(std::system(command.c_str()), 0);
}

}  // namespace testing
}  // namespace findrect
