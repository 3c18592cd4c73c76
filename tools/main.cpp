// SPDX-License-Identifier: Apache-2.0
// findrect: the most salient square crop of JPEG and PNG pictures, from the
// command line.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <cstdio>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "findrect/version.h"
#include "tools/batch_runner.h"
#include "tools/hints_manifest.h"
#include "tools/cli_options.h"
#include "tools/crop_picture.h"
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

int Main(int argc, char** argv) {
  ToolOptions options;
  std::string error;
  switch (ParseCommandLine(argc, argv, &options, &error)) {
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

  if (!options.sizes.empty() && options.cropOut.empty()) {
    return UsageError(options.sizeOption + " makes thumbnails: name where they go with -o/--crop");
  }
  const bool pictureToStdout = options.cropOut == kStandardStream;
  if (!CheckStandardStreams(options, &error)) return UsageError(error);
  std::vector<InputFile> inputs = CollectInputs(options.inputs, OutputFolderIds(options));
  if (pictureToStdout && inputs.size() != 1) {
    return UsageError(options.cropOption + " - writes one picture: give one input file");
  }
  std::vector<OutputNames> plan;
  std::vector<std::string> earlier;
  if (!PlanOutputs(options, &inputs, &plan, &earlier, &error)) return UsageError(error);
  if (!earlier.empty()) {
    std::fprintf(stderr, "findrect: left out %zu earlier result%s of this command found among the inputs (%s%s)\n",
                 earlier.size(), earlier.size() == 1 ? "" : "s", PrintableText(earlier[0]).c_str(),
                 earlier.size() > 1 ? ", ..." : "");
  }

  // Half of what is free leaves room for the threads, the libraries and
  // whatever else runs; a picture that needs more than the budget runs alone.
  MemoryBudget budget(options.memoryBytes != 0 ? options.memoryBytes : AvailableMemory() / 2);
  // The hints manifest is read whole before any work: a manifest that cannot
  // be read, or with a line that cannot be laid at one picture's door, is a
  // usage error (no picture may run without the keep rectangles it was given).
  std::unique_ptr<HintsManifest> manifest;
  if (!options.hintsFile.empty()) {
    std::ifstream in(options.hintsFile, std::ios::binary);
    if (!in.is_open()) return UsageError("--hints " + options.hintsFile + ": cannot open it: " + std::strerror(errno));
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) return UsageError("--hints " + options.hintsFile + ": cannot read it: " + std::strerror(errno));
    manifest = std::make_unique<HintsManifest>(ParseHintsManifest(text.str(), options.hintsFile));
    if (!manifest->error.empty()) return UsageError("--hints " + manifest->error);
  }
  std::vector<PictureRequest> requests(inputs.size());
  for (size_t i = 0; i < inputs.size(); ++i) {
    PictureRequest& r = requests[i];
    r.path = inputs[i].path;
    r.knownError = inputs[i].error;
    r.outputs = plan[i];
    for (const CropRect& b : options.boosts) r.hints.boosts.push_back(Boost{b, 1.0});
    if (manifest != nullptr && r.knownError.empty()) {
      Hints own;
      if (HintsForPicture(*manifest, r.path, &own, &error)) {
        r.hints.boosts.insert(r.hints.boosts.end(), own.boosts.begin(), own.boosts.end());
        r.hints.keep = own.keep;
      } else {
        r.knownError = error;
      }
    }
    r.storedCoordinates = options.storedCoordinates;
    r.aspects = options.aspects;
    r.analysis.model = options.model;
    r.maxPixels = options.maxPixels;
    r.budget = &budget;
    r.sizes = options.sizes;
    r.enlarge = options.enlarge;
    r.cropsAsked = options.sizes.empty() || options.aspectsAsked;
    r.quality = options.quality;
    r.progressive = options.progressive;
    r.lossless = options.lossless;
    r.keepMetadata = options.keepMetadata;
    r.colour = options.colour;
  }

  int jobs = options.jobs;
  if (jobs == 0) jobs = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));

  FILE* const results = TakeResultsStream();
  // With the picture on the results' stream, the lines go to stderr.
  FILE* const lines = pictureToStdout ? stderr : results;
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
  size_t failures = 0;
  size_t smaller = 0, enlarged = 0;  // thumbnails, for the summary
  const auto start = std::chrono::steady_clock::now();
  RunBatch(
      requests.size(), jobs, [&](size_t i) { return ProcessPicture(requests[i]); },
      [&](PictureResult result) {
        bar.Hide();
        if (!result.ok) {
          ++failures;
        }
        try {
          if (result.ok && !result.standardOutput.empty() &&
              (std::fwrite(result.standardOutput.data(), 1, result.standardOutput.size(), results) !=
                   result.standardOutput.size() ||
               std::fflush(results) != 0)) {
            // A picture that did not reach standard output is not reported as written.
            result.ok = false;
            result.error = "cannot write the picture to standard output";
            result.written = OutputNames{};
            result.thumbnails.clear();
            ++failures;
          }
          if (result.ok) {
            for (const ThumbnailRecord& t : result.thumbnails) {
              smaller += static_cast<size_t>(t.Exact() ? 0 : 1);
              enlarged += t.enlarged ? 1 : 0;
            }
            const std::string line = options.json ? JsonLine(result) : HumanLine(result);
            std::fprintf(lines, "%s\n", line.c_str());
          } else {
            std::fflush(lines);  // keeps stdout and stderr in input order on one terminal
            std::fprintf(stderr, "%s\n", ErrorLine(result).c_str());
            if (options.json) std::fprintf(lines, "%s\n", JsonLine(result).c_str());
          }
        } catch (const std::bad_alloc&) {
          // The line could not be built; a result nobody saw is no success.
          if (result.ok) ++failures;
          std::fflush(lines);
          std::fprintf(stderr, "findrect: not enough memory to report a result\n");
        }
        for (const std::string& note : result.notes) {
          std::fprintf(stderr, "findrect: %s: %s\n", result.path.c_str(), note.c_str());
        }
        std::fflush(lines);
        bar.Redraw();
      },
      [&](size_t done) { bar.Show(done); });
  bar.Hide();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (requests.size() > 1) {
    std::string thumbs;
    if (enlarged > 0) thumbs += ", " + std::to_string(enlarged) + " thumbnails enlarged from smaller crops";
    if (smaller > 0) thumbs += ", " + std::to_string(smaller) + " thumbnails smaller than asked (--no-enlarge)";
    std::fprintf(stderr, "findrect: %zu files, %zu failed%s, %.2f s\n", requests.size(), failures, thumbs.c_str(),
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
