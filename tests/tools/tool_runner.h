// SPDX-License-Identifier: Apache-2.0
// Running the built findrect tool from the end-to-end tests: in a folder of
// the test's own, with its output collected, under limits when asked, and
// through the cross build's emulator where there is one.
#ifndef FINDRECT_TESTS_TOOLS_TOOL_RUNNER_H_
#define FINDRECT_TESTS_TOOLS_TOOL_RUNNER_H_

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace findrect {
namespace testing {

// AddressSanitizer reserves terabytes of address space for its shadow, so a
// tool built with it cannot start under an address-space limit.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

struct ToolRun {
  int status = -1;  // exit status, or 128 + signal
  std::string out;
  std::string err;
  long maxResidentKb = 0;  // the process's peak resident size, as getrusage gives it
};

struct SpawnOptions {
  std::string cwd;                        // empty: the test's own working directory
  std::string stdinPath = "/dev/null";
  int errFd = -1;                         // stderr to this descriptor instead of a file
  rlim_t addressSpace = 0;                // RLIMIT_AS when not 0
  rlim_t fileSize = 0;                    // RLIMIT_FSIZE when not 0: a full disk, as write() sees it
  unsigned timeoutSeconds = 0;            // SIGALRM after this long when not 0
  std::string program = {};               // empty: the built tool; else a copy of it to run in its place
};

// The status waitpid() gave, as a shell reports it.
int ExitStatus(int wstatus);

// The file's bytes as text; empty when there is no such file.
std::string Slurp(const std::string& path);

std::vector<std::string> Lines(const std::string& text);

// The built tool's file.
std::string ToolPath();

// The tool's command as one shell word per part (launcher first), for
// command lines run by a shell.
std::string ToolCommandLine();

// Starts the tool with stdout to outPath and stderr to errPath (or errFd);
// -1 when no process could be made.
pid_t SpawnTool(const std::vector<std::string>& args, const std::string& outPath, const std::string& errPath,
                const SpawnOptions& options = {});

// Runs the tool to its end, its output going through outPath and errPath,
// which are removed afterwards.
ToolRun RunTool(const std::vector<std::string>& args, const std::string& outPath, const std::string& errPath,
                const SpawnOptions& options = {});

// A fixture with a fresh temporary folder per test, named after prefix.
class ToolFolderTest : public ::testing::Test {
 protected:
  explicit ToolFolderTest(std::string prefix) : prefix_(std::move(prefix)) {}
  void SetUp() override;
  void TearDown() override;

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  ToolRun Run(const std::vector<std::string>& args, const SpawnOptions& options = {}) {
    return RunTool(args, Path(".stdout"), Path(".stderr"), options);
  }

  std::string dir_;

 private:
  std::string prefix_;
};

}  // namespace testing
}  // namespace findrect

#endif  // FINDRECT_TESTS_TOOLS_TOOL_RUNNER_H_
