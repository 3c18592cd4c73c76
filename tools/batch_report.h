// SPDX-License-Identifier: Apache-2.0
// What a run prints for its pictures: one line each, in input order, the
// failures on stderr, and the summary.
#ifndef FINDRECT_TOOLS_BATCH_REPORT_H
#define FINDRECT_TOOLS_BATCH_REPORT_H

#include <cstddef>
#include <cstdio>

#include "tools/crop_picture.h"

namespace findrect {

class BatchReport {
 public:
  // results is the stream of the results (standard output's own), lines
  // where the result lines go (results, or stderr when the picture itself
  // goes to standard output).
  BatchReport(bool json, FILE* results, FILE* lines) : json_(json), results_(results), lines_(lines) {}

  // One picture's result: a picture for standard output first (a picture
  // that does not reach it is a failure, and is not reported as written),
  // then its line, or its "FILE: reason" on stderr (and its JSON line with
  // --json), then its notes. A line that cannot be built for want of memory
  // is a failure too.
  void Report(PictureResult result);

  // "findrect: N files, M failed[, thumbnails ...], T s" on stderr, for a
  // run of more than one picture.
  void Summary(size_t files, double seconds) const;

  // Flushes the results; false, said on stderr, when they could not all be
  // written.
  bool Finish() const;

  size_t failures() const { return failures_; }

 private:
  bool json_;
  FILE* results_;
  FILE* lines_;
  size_t failures_ = 0;
  size_t smaller_ = 0;   // thumbnails kept smaller than asked (--no-enlarge)
  size_t enlarged_ = 0;  // thumbnails enlarged from smaller crops
};

}  // namespace findrect

#endif  // FINDRECT_TOOLS_BATCH_REPORT_H
