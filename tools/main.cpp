// SPDX-License-Identifier: Apache-2.0
// findrect: the most salient square crop of JPEG and PNG pictures, from the
// command line.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "findrect/version.h"
#include "tools/batch_runner.h"
#include "tools/cli_options.h"
#include "tools/crop_picture.h"
#include "tools/input_files.h"
#include "tools/memory_budget.h"
#include "tools/output_file.h"
#include "tools/output_plan.h"
#include "tools/process_heap.h"
#include "tools/report_lines.h"

namespace findrect {
namespace {

constexpr int kExitFailures = 1;
constexpr int kExitUsage = 2;

int UsageError(const std::string& message) {
  std::fprintf(stderr, "findrect: %s\nTry 'findrect --help' for more information.\n",
               message.c_str());
  return kExitUsage;
}

int Main(int argc, char** argv) {
  ToolOptions options;
  std::string error;
  switch (ParseCommandLine(argc, argv, &options, &error)) {
    case ParseOutcome::Help:
      std::fputs(UsageText().c_str(), stdout);
      return 0;
    case ParseOutcome::Version:
      std::printf("findrect %s\n", FINDRECT_VERSION_STRING);
      return 0;
    case ParseOutcome::UsageError:
      return UsageError(error);
    case ParseOutcome::Run:
      break;
  }

  std::vector<InputFile> inputs = CollectInputs(options.inputs, OutputFolderIds(options));
  std::vector<OutputNames> plan;
  if (!PlanOutputs(options, &inputs, &plan, &error)) return UsageError(error);

  // Half of what is free leaves room for the threads, the libraries and
  // whatever else runs; a picture that needs more than the budget runs alone.
  MemoryBudget budget(options.memoryBytes != 0 ? options.memoryBytes : AvailableMemory() / 2);
  std::vector<PictureRequest> requests(inputs.size());
  for (size_t i = 0; i < inputs.size(); ++i) {
    PictureRequest& r = requests[i];
    r.path = inputs[i].path;
    r.knownError = inputs[i].error;
    r.outputs = plan[i];
    r.boosts = options.boosts;
    r.boostTexts = options.boostTexts;
    r.maxPixels = options.maxPixels;
    r.budget = &budget;
  }

  int jobs = options.jobs;
  if (jobs == 0) jobs = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));

  PrepareProcessHeap();
  InstallTempFileCleanup();
  ProgressBar bar(requests.size(), requests.size() > 1 && isatty(STDERR_FILENO) == 1);
  size_t failures = 0;
  bool usageFailure = false;
  const auto start = std::chrono::steady_clock::now();
  RunBatch(
      requests.size(), jobs, [&](size_t i) { return ProcessPicture(requests[i]); },
      [&](const PictureResult& result) {
        bar.Hide();
        if (!result.ok) {
          ++failures;
          usageFailure = usageFailure || result.usageError;
        }
        try {
          if (result.ok) {
            const std::string line = options.json ? JsonLine(result) : HumanLine(result);
            std::printf("%s\n", line.c_str());
          } else {
            std::fflush(stdout);  // keeps stdout and stderr in input order on one terminal
            std::fprintf(stderr, "%s\n", ErrorLine(result).c_str());
            if (options.json) std::printf("%s\n", JsonLine(result).c_str());
          }
        } catch (const std::bad_alloc&) {
          // The line could not be built; a result nobody saw is no success.
          if (result.ok) ++failures;
          std::fflush(stdout);
          std::fprintf(stderr, "findrect: not enough memory to report a result\n");
        }
        std::fflush(stdout);
        bar.Redraw();
      },
      [&](size_t done) { bar.Show(done); });
  bar.Hide();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (requests.size() > 1) {
    std::fprintf(stderr, "findrect: %zu files, %zu failed, %.2f s\n", requests.size(), failures,
                 seconds);
  }
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "findrect: cannot write the results to standard output\n");
    return kExitFailures;
  }
  if (usageFailure) return kExitUsage;
  return failures > 0 ? kExitFailures : 0;
}

}  // namespace
}  // namespace findrect

int main(int argc, char** argv) { return findrect::Main(argc, argv); }
