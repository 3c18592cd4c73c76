// SPDX-License-Identifier: Apache-2.0
#include "golden_cases.h"

#include <cinttypes>
#include <cstdio>

#include "findrect/findrect.h"
#include "photo_loader.h"

namespace findrect {
namespace golden {
namespace {

using pictures::Picture;

// Turns a case name into a picture, runs the square-crop analysis on it and reduces the result to
// hashes and a piece of table source. The names CaseNames returns are the keys MakeCasePicture
// compares against, so a name added to one has to be added to the other. The finished picture goes
// to ComputeDigest, and the digest with the same name to FormatRow, whose text is a C++
// initialiser ready to paste into the pinned table. Failure comes back as false, with a message
// only from the picture step.
bool LoadDataPhoto(const std::string& dataDir, const char* file, Picture* out, std::string* error) {
  return pictures::LoadPhoto(dataDir + "/" + file, out, error);
}

}  // namespace

std::vector<std::string> CaseNames() {
  return {"coffee",
          "rocket",
          "coffee_4000x3000",
          "rocket_3024x4032",
          "uniform_320x240",
          "uniform_2000x3",  // reduces to 500 x 0: nothing to rate
          "two_colours_300x200",
          "two_colours_200x300",
          "two_colours_1002x1000",  // reduces to a square 250 x 250
          "gradient_256x256",       // square: only the analysis runs the pipeline
          "gradient_1001x700",
          "noise_200x150",
          "worst_case_500x480"};
}

bool MakeCasePicture(const std::string& name, const std::string& dataDir, Picture* out, std::string* error) {
  if (name == "coffee") return LoadDataPhoto(dataDir, "coffee.png", out, error);
  if (name == "rocket") return LoadDataPhoto(dataDir, "rocket.jpg", out, error);
  // Both photos are decoded at their own size and then scaled. Coffee, 600 x 400, is stretched
  // straight to 4000 x 3000; rocket, 640 x 427, is landscape, so FitPhoto turns it a quarter
  // before scaling it to the portrait 3024 x 4032.
  if (name == "coffee_4000x3000" || name == "rocket_3024x4032") {
    Picture photo;
    const bool coffee = name == "coffee_4000x3000";
    if (!LoadDataPhoto(dataDir, coffee ? "coffee.png" : "rocket.jpg", &photo, error)) return false;
    *out = coffee ? pictures::FitPhoto(photo, 4000, 3000) : pictures::FitPhoto(photo, 3024, 4032);
    return true;
  }
  if (name == "uniform_320x240") *out = pictures::Uniform(320, 240, pictures::Argb(90, 140, 200));
  else if (name == "uniform_2000x3") *out = pictures::Uniform(2000, 3, pictures::Argb(200, 60, 10));
  else if (name == "two_colours_300x200") *out = pictures::TwoColours(300, 200);
  else if (name == "two_colours_200x300") *out = pictures::TwoColours(200, 300);
  else if (name == "two_colours_1002x1000") *out = pictures::TwoColours(1002, 1000);
  else if (name == "gradient_256x256") *out = pictures::Gradient(256, 256);
  else if (name == "gradient_1001x700") *out = pictures::Gradient(1001, 700);
  else if (name == "noise_200x150") *out = pictures::Noise(200, 150, 0x5EED0002u);
  else if (name == "worst_case_500x480") *out = pictures::WorstCase();
  else {
    *error = "unknown case " + name;
    return false;
  }
  return true;
}

namespace {

// The digest of one run's outputs (n = working width x height).
Digest DigestOf(const Picture& picture, const CropRect& crop, int32_t regionCount, const std::vector<int32_t>& labels,
                const std::vector<uint8_t>& planes, const std::vector<uint8_t>& fused, size_t n) {
  Digest d;
  d.width = picture.width;
  d.height = picture.height;
  d.inputHash = pictures::Fnv1a64(picture.pixels.data(), picture.pixels.size());
  d.cropX = crop.x;
  d.cropY = crop.y;
  d.cropW = crop.width;
  d.cropH = crop.height;
  d.regionCount = regionCount;
  d.labelsHash = pictures::Fnv1a64(labels.data(), labels.size());
  for (int p = 0; p < 3; ++p) d.planeHash[p] = planes.size() == 3 * n ? pictures::Fnv1a64(planes.data() + p * n, n) : 0;
  d.fusedHash = pictures::Fnv1a64(fused.data(), fused.size());
  return d;
}

}  // namespace

bool ComputeDigest(const Picture& picture, Digest* out) {
  CropAnalysis a;
  if (!AnalyseSquareCrop(picture.pixels.data(), picture.width, picture.height, {}, &a)) return false;
  const size_t n = static_cast<size_t>(a.workingWidth) * static_cast<size_t>(a.workingHeight);
  *out = DigestOf(picture, a.crop, a.regionCount, a.segmentLabels, a.planes, a.fusedMap, n);
  return true;
}

bool ComputeDigest(const Picture& picture, AnalysisModel model, Digest* out) {
  if (model == AnalysisModel::kSeed) return ComputeDigest(picture, out);
  Analysis a;
  AnalysisOptions options;
  options.model = model;
  if (!Analysis::Run(ArgbPicture(picture.pixels.data(), picture.width, picture.height), {}, options, &a).ok()) {
    return false;
  }
  Crop square;
  // A picture without a square (its short side below the step) pins (0, 0, 0, 0).
  if (!a.FindCrop({1, 1}, &square).ok()) square.rect = CropRect{0, 0, 0, 0};
  *out = DigestOf(picture, square.rect, a.RegionCount(), a.SegmentLabels(), a.Planes(), a.FusedMap(),
                  a.FusedMap().size());
  return true;
}

std::string FormatRow(const std::string& name, const Digest& d) {
  // Each hash is padded to 16 digits, so the row length varies only with the name and the
  // integers; snprintf cuts an overlong row short instead of writing past the buffer.
  char buf[512];
  std::snprintf(buf, sizeof buf,
                "    {\"%s\", %d, %d, 0x%016" PRIx64 "ull, {%d, %d, %d, %d}, %d,\n"
                "     0x%016" PRIx64 "ull, {0x%016" PRIx64 "ull, 0x%016" PRIx64 "ull, 0x%016" PRIx64 "ull}, 0x%016" PRIx64
                "ull},\n",
                name.c_str(), d.width, d.height, static_cast<uint64_t>(d.inputHash), d.cropX, d.cropY, d.cropW,
                d.cropH, d.regionCount, static_cast<uint64_t>(d.labelsHash), static_cast<uint64_t>(d.planeHash[0]),
                static_cast<uint64_t>(d.planeHash[1]), static_cast<uint64_t>(d.planeHash[2]),
                static_cast<uint64_t>(d.fusedHash));
  return buf;
}

}  // namespace golden
}  // namespace findrect
