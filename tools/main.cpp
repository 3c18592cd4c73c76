// SPDX-License-Identifier: Apache-2.0
// findrect: the most salient square crop of JPEG and PNG pictures, from the
// command line.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "tools/batch_runner.h"
#include "tools/cli_options.h"
#include "tools/crop_picture.h"
#include "tools/input_files.h"
#include "tools/output_file.h"
#include "tools/output_plan.h"
#include "tools/process_heap.h"
#include "tools/report_lines.h"

#ifndef FINDRECT_VERSION
#define FINDRECT_VERSION "unknown"
#endif

namespace findrect {
namespace {

constexpr int kExitFailures = 1;
constexpr int kExitUsage = 2;

int UsageError(const std::string& message) {
  std::fprintf(stderr, "findrect: %s\nTry 'findrect --help' for more information.\n",
               message.c_str());
  return kExitUsage;
}

// Standard output carries the results and nothing else (--json stays JSON
// Lines whatever the pictures), yet the library may print one diagnostic
// line there. So the results get a stream of their own on the original
// standard output, and descriptor 1 becomes standard error for anything
// else. Falls back to stdout itself if the descriptors cannot be arranged.
FILE* TakeResultsStream() {
  std::fflush(stdout);
  const int results = dup(STDOUT_FILENO);
  if (results < 0) return stdout;
  FILE* stream = fdopen(results, "w");
  if (stream == nullptr) {
    close(results);
    return stdout;
  }
  if (dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
    std::fclose(stream);
    return stdout;
  }
  return stream;
}

int Main(int argc, char** argv) {
  ToolOptions options;
  std::string error;
  switch (ParseCommandLine(argc, argv, &options, &error)) {
    case ParseOutcome::Help:
      std::fputs(UsageText().c_str(), stdout);
      return 0;
    case ParseOutcome::Version:
      std::printf("findrect %s\nJSON output schema %d\n", FINDRECT_VERSION, kJsonSchemaVersion);
      return 0;
    case ParseOutcome::UsageError:
      return UsageError(error);
    case ParseOutcome::Run:
      break;
  }

  const std::vector<InputFile> inputs = CollectInputs(options.inputs);
  std::vector<OutputNames> plan;
  if (!PlanOutputs(options, inputs, &plan, &error)) return UsageError(error);

  std::vector<PictureRequest> requests(inputs.size());
  for (size_t i = 0; i < inputs.size(); ++i) {
    PictureRequest& r = requests[i];
    r.path = inputs[i].path;
    r.knownError = inputs[i].error;
    r.outputs = plan[i];
    r.boosts = options.boosts;
    r.aspects = options.aspects;
    r.maxPixels = options.maxPixels;
  }

  int jobs = options.jobs;
  if (jobs == 0) jobs = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));

  FILE* const results = TakeResultsStream();
  PrepareProcessHeap();
  InstallTempFileCleanup();
  ProgressBar bar(requests.size(), requests.size() > 1 && isatty(STDERR_FILENO) == 1);
  if (!options.json && !options.drawOut.empty() && options.aspects.size() > 1) {
    std::fprintf(results, "%s\n", LegendLine(options.aspects).c_str());
  }
  size_t failures = 0;
  const auto start = std::chrono::steady_clock::now();
  RunBatch(
      requests.size(), jobs, [&](size_t i) { return ProcessPicture(requests[i]); },
      [&](const PictureResult& result) {
        bar.Hide();
        if (result.ok) {
          const std::string line = options.json ? JsonLine(result) : HumanLine(result);
          std::fprintf(results, "%s\n", line.c_str());
        } else {
          ++failures;
          std::fflush(results);  // keeps stdout and stderr in input order on one terminal
          std::fprintf(stderr, "%s\n", ErrorLine(result).c_str());
          if (options.json) std::fprintf(results, "%s\n", JsonLine(result).c_str());
        }
        std::fflush(results);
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
  if (std::fflush(results) != 0 || std::ferror(results)) {
    std::fprintf(stderr, "findrect: cannot write the results to standard output\n");
    return kExitFailures;
  }
  return failures > 0 ? kExitFailures : 0;
}

}  // namespace
}  // namespace findrect

int main(int argc, char** argv) { return findrect::Main(argc, argv); }
