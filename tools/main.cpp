// SPDX-License-Identifier: Apache-2.0
// findrect: the most salient crops of pictures, and thumbnails made from
// them, from the command line.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "findrect/version.h"
#include "tools/batch_report.h"
#include "tools/batch_runner.h"
#include "tools/cli_options.h"
#include "tools/crop_picture.h"
#include "tools/hints_manifest.h"
#include "tools/input_files.h"
#include "tools/memory_budget.h"
#include "tools/output_file.h"
#include "tools/output_lock.h"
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

// A picture on stdout must reach a file or a pipe of its own: not a
// terminal, and not the stream the lines go to (stderr) under another name.
bool CheckStandardStreams(const ToolOptions& options, std::string* error) {
  for (const std::string* out : {&options.drawOut, &options.saliencyOut, &options.segmentsOut}) {
    if (*out == kStandardStream) {
      *error = "only the crop (-o -) can go to standard output";
      return false;
    }
  }
  if (options.cropOut != kStandardStream) return true;
  const std::string o = options.cropOption + " -";
  if (options.sizes.size() > 1) {
    *error = o + " writes one picture: give one " + options.sizeOption;
    return false;
  }
  if (isatty(STDOUT_FILENO) == 1) {
    *error = o + ": standard output is a terminal; send the picture to a file or a pipe";
    return false;
  }
  struct stat out {}, err {};
  if (fstat(STDOUT_FILENO, &out) == 0 && fstat(STDERR_FILENO, &err) == 0 && out.st_dev == err.st_dev &&
      out.st_ino == err.st_ino) {
    *error = o + ": the picture goes to standard output and the " + (options.json ? "JSON" : "result") +
             " lines to standard error, but both are the same stream; redirect one of them";
    return false;
  }
  return true;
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

// The command line read and checked as far as it can be without a file:
// nothing when the run goes on, else the exit status (after the help, the
// version or a usage error).
std::optional<int> ReadCommandLine(int argc, char** argv, ToolOptions* options) {
  std::string error;
  switch (ParseCommandLine(argc, argv, options, &error)) {
    case ParseOutcome::Help:
      std::fputs(UsageText().c_str(), stdout);
      return 0;
    case ParseOutcome::Version:
      std::printf("findrect %s\nJSON output schema %d\n", FINDRECT_VERSION_STRING, kJsonSchemaVersion);
      return 0;
    case ParseOutcome::UsageError:
      return UsageError(error);
    case ParseOutcome::Run:
      break;
  }
  if (!options->sizes.empty() && options->cropOut.empty()) {
    return UsageError(options->sizeOption + " makes thumbnails: name where they go with -o/--crop");
  }
  if (!CheckStandardStreams(*options, &error)) return UsageError(error);
  return std::nullopt;
}

// The pictures to process and every output's name, with nothing written:
// false with a usage error when the names cannot work.
bool PlanTheRun(const ToolOptions& options, std::vector<InputFile>* inputs, std::vector<OutputNames>* plan,
                std::string* error) {
  *inputs = CollectInputs(options.inputs, OutputFolderIds(options));
  if (options.cropOut == kStandardStream && inputs->size() != 1) {
    *error = options.cropOption + " - writes one picture: give one input file";
    return false;
  }
  std::vector<std::string> earlier;
  if (!PlanOutputs(options, inputs, plan, &earlier, error)) return false;
  if (!earlier.empty()) {
    std::fprintf(stderr, "findrect: left out %zu earlier result%s of this command found among the inputs (%s%s)\n",
                 earlier.size(), earlier.size() == 1 ? "" : "s", PrintableText(earlier[0]).c_str(),
                 earlier.size() > 1 ? ", ..." : "");
  }
  return true;
}

// The hints manifest, read whole before any work: a manifest that cannot be
// read, or with a line that cannot be laid at one picture's door, is a usage
// error (no picture may run without the keep rectangles it was given).
bool ReadManifest(const std::string& path, std::unique_ptr<HintsManifest>* manifest, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in.is_open()) {
    *error = "--hints " + path + ": cannot open it: " + std::strerror(errno);
    return false;
  }
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) {
    *error = "--hints " + path + ": cannot read it: " + std::strerror(errno);
    return false;
  }
  *manifest = std::make_unique<HintsManifest>(ParseHintsManifest(text.str(), path));
  if (!(*manifest)->error.empty()) {
    *error = "--hints " + (*manifest)->error;
    return false;
  }
  return true;
}

// One request per input: its outputs, its hints (every --boost, then the
// manifest's own), the options and the shared budget.
bool MakeRequests(const ToolOptions& options, const std::vector<InputFile>& inputs,
                  const std::vector<OutputNames>& plan, MemoryBudget* budget,
                  std::vector<PictureRequest>* requests, std::string* error) {
  std::unique_ptr<HintsManifest> manifest;
  if (!options.hintsFile.empty() && !ReadManifest(options.hintsFile, &manifest, error)) return false;
  requests->assign(inputs.size(), PictureRequest{});
  for (size_t i = 0; i < inputs.size(); ++i) {
    PictureRequest& r = (*requests)[i];
    r.path = inputs[i].path;
    r.knownError = inputs[i].error;
    r.outputs = plan[i];
    for (const CropRect& b : options.boosts) r.hints.boosts.push_back(Boost{b, 1.0});
    if (manifest != nullptr && r.knownError.empty()) {
      Hints own;
      std::string why;
      if (HintsForPicture(*manifest, r.path, &own, &why)) {
        r.hints.boosts.insert(r.hints.boosts.end(), own.boosts.begin(), own.boosts.end());
        r.hints.keep = own.keep;
      } else {
        r.knownError = why;
      }
    }
    r.storedCoordinates = options.storedCoordinates;
    r.aspects = options.aspects;
    r.analysis.model = options.model;
    r.maxPixels = options.maxPixels;
    r.budget = budget;
    r.sizes = options.sizes;
    r.enlarge = options.enlarge;
    r.cropsAsked = options.sizes.empty() || options.aspectsAsked;
    r.quality = options.quality;
    r.progressive = options.progressive;
    r.lossless = options.lossless;
    r.keepMetadata = options.keepMetadata;
    r.colour = options.colour;
  }
  return true;
}

// Every picture through ProcessPicture on the workers, reported in input
// order, then the summary; the exit status.
int ProcessAndReport(const ToolOptions& options, const std::vector<OutputNames>& plan,
                     const std::vector<PictureRequest>& requests) {
  const int jobs =
      options.jobs != 0 ? options.jobs : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  FILE* const results = TakeResultsStream();
  // With the picture on the results' stream, the lines go to stderr.
  BatchReport report(options.json, results, options.cropOut == kStandardStream ? stderr : results);
  // Another run writing into the same folders goes first: outputs of two
  // runs never mix.
  OutputFolderLock lock;
  lock.Take(plan);
  PrepareProcessHeap();
  InstallTempFileCleanup();
  ProgressBar bar(requests.size(), requests.size() > 1 && isatty(STDERR_FILENO) == 1);
  if (!options.json && !options.drawOut.empty() && options.aspects.size() > 1) {
    std::fprintf(results, "%s\n", LegendLine(options.aspects).c_str());
  }
  const auto start = std::chrono::steady_clock::now();
  RunBatch(
      requests.size(), jobs, [&](size_t i) { return ProcessPicture(requests[i]); },
      [&](const PictureResult& result) {
        bar.Hide();
        report.Report(result);
        bar.Redraw();
      },
      [&](size_t done) { bar.Show(done); });
  bar.Hide();
  report.Summary(requests.size(), std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  if (!report.Finish()) return kExitFailures;
  return report.failures() > 0 ? kExitFailures : 0;
}

// The run, top to bottom: the command line; the inputs and the names of
// every output, checked before any work; one request per picture; the
// pictures processed and reported.
int Main(int argc, char** argv) {
  ToolOptions options;
  if (const std::optional<int> status = ReadCommandLine(argc, argv, &options)) return *status;
  std::vector<InputFile> inputs;
  std::vector<OutputNames> plan;
  std::string error;
  if (!PlanTheRun(options, &inputs, &plan, &error)) return UsageError(error);
  // Half of what is free leaves room for the threads, the libraries and
  // whatever else runs; a picture that needs more than the budget runs alone.
  MemoryBudget budget(options.memoryBytes != 0 ? options.memoryBytes : AvailableMemory() / 2);
  std::vector<PictureRequest> requests;
  if (!MakeRequests(options, inputs, plan, &budget, &requests, &error)) return UsageError(error);
  return ProcessAndReport(options, plan, requests);
}

}  // namespace
}  // namespace findrect

int main(int argc, char** argv) { return findrect::Main(argc, argv); }
