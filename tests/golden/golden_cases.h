// SPDX-License-Identifier: Apache-2.0
// The pictures whose results are pinned, and the digest of one pipeline run.
#ifndef FINDRECT_TESTS_GOLDEN_GOLDEN_CASES_H
#define FINDRECT_TESTS_GOLDEN_GOLDEN_CASES_H

#include <cstdint>
#include <string>
#include <vector>

#include "findrect/analysis_model.h"
#include "pictures.h"

namespace findrect {
namespace golden {

// Everything a run of AnalyseSquareCrop produces, reduced to hashes (FNV-1a,
// 64 bits) so that a table row fits on two lines.
struct Digest {
  int32_t width = 0;
  int32_t height = 0;
  uint64_t inputHash = 0;   // the ARGB pixels fed in: tells a decoder change from a pipeline change
  int32_t cropX = 0, cropY = 0, cropW = 0, cropH = 0;
  int32_t regionCount = 0;
  uint64_t labelsHash = 0;  // the segmenter's label map
  uint64_t planeHash[3] = {0, 0, 0};
  uint64_t fusedHash = 0;
};

// Names of every pinned case, in table order.
std::vector<std::string> CaseNames();

// Builds the picture of a case; photos come from dataDir. Returns false with
// a message when a photo cannot be read or the name is unknown.
bool MakeCasePicture(const std::string& name, const std::string& dataDir, pictures::Picture* out,
                     std::string* error);

// Runs AnalyseSquareCrop on the picture and hashes what it returns. Returns
// false if the call refused the picture.
bool ComputeDigest(const pictures::Picture& picture, Digest* out);

// The same for a model, through Analysis::Run and the 1:1 crop (kSeed gives
// what the call above gives).
bool ComputeDigest(const pictures::Picture& picture, AnalysisModel model, Digest* out);

// One table row in the source form the golden test keeps.
std::string FormatRow(const std::string& name, const Digest& d);

}  // namespace golden
}  // namespace findrect

#endif
