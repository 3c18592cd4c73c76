// SPDX-License-Identifier: Apache-2.0
// Prints the golden table for golden_test.cpp from the current build:
//   golden_print [data dir]
// Re-pin only when a behaviour fix changes results on purpose, never for an
// optimisation (an optimisation must leave every value as it is).
#include <cstdio>
#include <string>

#include "golden_cases.h"

int main(int argc, char** argv) {
  const std::string dataDir = argc > 1 ? argv[1] : FINDRECT_GOLDEN_DATA_DIR;
  int failures = 0;
  for (const std::string& name : findrect::golden::CaseNames()) {
    findrect::pictures::Picture picture;
    std::string error;
    findrect::golden::Digest d;
    if (!findrect::golden::MakeCasePicture(name, dataDir, &picture, &error)) {
      std::fprintf(stderr, "%s: %s\n", name.c_str(), error.c_str());
      ++failures;
    } else if (!findrect::golden::ComputeDigest(picture, &d)) {
      std::fprintf(stderr, "%s: AnalyseSquareCrop refused the picture\n", name.c_str());
      ++failures;
    } else {
      std::fputs(findrect::golden::FormatRow(name, d).c_str(), stdout);
    }
  }
  return failures == 0 ? 0 : 1;
}
