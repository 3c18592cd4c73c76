// SPDX-License-Identifier: Apache-2.0
// Prints the golden table for golden_test.cpp from the current build:
//   golden_print [--model seed|photo] [data dir]
// Re-pin only when a behaviour fix changes results on purpose, never for an
// optimisation (an optimisation must leave every value as it is).
#include <cstdio>
#include <string>

#include "golden_cases.h"

int main(int argc, char** argv) {
  findrect::AnalysisModel model = findrect::AnalysisModel::kSeed;
  int arg = 1;
  if (argc > 2 && std::string(argv[1]) == "--model") {
    if (!findrect::ParseAnalysisModel(argv[2], &model).ok()) {
      std::fprintf(stderr, "golden_print: no model %s\n", argv[2]);
      return 2;
    }
    arg = 3;
  }
  const std::string dataDir = argc > arg ? argv[arg] : FINDRECT_GOLDEN_DATA_DIR;
  int failures = 0;
  for (const std::string& name : findrect::golden::CaseNames()) {
    findrect::pictures::Picture picture;
    std::string error;
    findrect::golden::Digest d;
    if (!findrect::golden::MakeCasePicture(name, dataDir, &picture, &error)) {
      std::fprintf(stderr, "%s: %s\n", name.c_str(), error.c_str());
      ++failures;
    } else if (!findrect::golden::ComputeDigest(picture, model, &d)) {
      std::fprintf(stderr, "%s: AnalyseSquareCrop refused the picture\n", name.c_str());
      ++failures;
    } else {
      std::fputs(findrect::golden::FormatRow(name, d).c_str(), stdout);
    }
  }
  return failures == 0 ? 0 : 1;
}
