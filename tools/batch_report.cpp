// SPDX-License-Identifier: Apache-2.0
#include "tools/batch_report.h"

#include <cstddef>
#include <new>
#include <string>

#include "tools/report_lines.h"

namespace findrect {

void BatchReport::Report(PictureResult result) {
  if (!result.ok) ++failures_;
  try {
    if (result.ok && !result.standardOutput.empty() &&
        (std::fwrite(result.standardOutput.data(), 1, result.standardOutput.size(), results_) !=
             result.standardOutput.size() ||
         std::fflush(results_) != 0)) {
      result.ok = false;
      result.error = "cannot write the picture to standard output";
      result.written = OutputNames{};
      result.thumbnails.clear();
      ++failures_;
    }
    if (result.ok) {
      for (const ThumbnailRecord& t : result.thumbnails) {
        smaller_ += static_cast<size_t>(t.Exact() ? 0 : 1);
        enlarged_ += t.enlarged ? 1 : 0;
      }
      std::fprintf(lines_, "%s\n", (json_ ? JsonLine(result) : HumanLine(result)).c_str());
    } else {
      std::fflush(lines_);  // keeps stdout and stderr in input order on one terminal
      std::fprintf(stderr, "%s\n", ErrorLine(result).c_str());
      if (json_) std::fprintf(lines_, "%s\n", JsonLine(result).c_str());
    }
  } catch (const std::bad_alloc&) {
    // The line could not be built; a result nobody saw is no success.
    if (result.ok) ++failures_;
    std::fflush(lines_);
    std::fprintf(stderr, "findrect: not enough memory to report a result\n");
  }
  for (const std::string& note : result.notes) {
    std::fprintf(stderr, "findrect: %s: %s\n", PrintableText(result.path).c_str(), note.c_str());
  }
  std::fflush(lines_);
}

void BatchReport::Summary(size_t files, double seconds) const {
  if (files < 2) return;
  std::string thumbs;
  if (enlarged_ > 0) thumbs += ", " + std::to_string(enlarged_) + " thumbnails enlarged from smaller crops";
  if (smaller_ > 0) thumbs += ", " + std::to_string(smaller_) + " thumbnails smaller than asked (--no-enlarge)";
  std::fprintf(stderr, "findrect: %zu files, %zu failed%s, %.2f s\n", files, failures_, thumbs.c_str(), seconds);
}

bool BatchReport::Finish() const {
  if (std::fflush(results_) == 0 && !std::ferror(results_)) return true;
  std::fprintf(stderr, "findrect: cannot write the results to standard output\n");
  return false;
}

}  // namespace findrect
