// SPDX-License-Identifier: Apache-2.0
// Bit-exact guard over the whole pipeline: for each pinned picture, the crop,
// the region count and hashes of the label map, the three saliency planes and
// the fused map must match the table below exactly.
//
// The table is golden_print's output from a build of the commit to pin,
// pasted between the two marker lines; the photo model's table below it is
// golden_print --model photo's. Re-pin it only for a behaviour fix
// that changes results on purpose, and say so in the commit; an optimisation
// must pass unchanged.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include "findrect/findrect.h"
#include "golden_cases.h"

namespace findrect {
namespace golden {
namespace {

struct PinnedRow {
  const char* name;
  int32_t width, height;
  uint64_t inputHash;
  CropRect crop;
  int32_t regionCount;
  uint64_t labelsHash;
  uint64_t planeHash[3];
  uint64_t fusedHash;
};

// clang-format off
const std::vector<PinnedRow> kPinned = {
// PINNED-TABLE-BEGIN
    {"coffee", 600, 400, 0xecab03a1b68aec58ull, {92, 0, 400, 400}, 208,
     0x34d55757fa751135ull, {0xe0dd832994682d46ull, 0x2cefa1afb7fb7738ull, 0xd1fc22c62766b869ull}, 0xac2e2add890e3103ull},
    {"rocket", 640, 427, 0x61685956fd6fbf45ull, {110, 0, 426, 426}, 229,
     0x8d0d2cb7257c5eb5ull, {0x293de90dd1145e66ull, 0x025885ac80d9971bull, 0x8ec3542f80156c25ull}, 0xf484d680c6bb3feaull},
    {"coffee_4000x3000", 4000, 3000, 0x4374259318444cb5ull, {456, 0, 3000, 3000}, 462,
     0xa527d82597b37c02ull, {0x64f28f145c52e5baull, 0x7014fbcf3142be66ull, 0xffd4b6c1d5987b92ull}, 0x9763e663160860e4ull},
    {"rocket_3024x4032", 3024, 4032, 0x8b1d9145f71bbcfdull, {0, 528, 3024, 3024}, 189,
     0x96b864023b71ad8aull, {0x76ec1d9611ba461bull, 0xfc858530b12e4c6bull, 0xf396e47b4d8ea1eaull}, 0xcaf0cb24896a2328ull},
    {"uniform_320x240", 320, 240, 0x5d67146d80d3cb25ull, {0, 0, 240, 240}, 1,
     0x969ef234371b8325ull, {0x80a69197c1fb9325ull, 0x80a69197c1fb9325ull, 0x80a69197c1fb9325ull}, 0x80a69197c1fb9325ull},
    {"uniform_2000x3", 2000, 3, 0x6733dc7a788d46c5ull, {0, 0, 0, 0}, 0,
     0xcbf29ce484222325ull, {0xcbf29ce484222325ull, 0xcbf29ce484222325ull, 0xcbf29ce484222325ull}, 0xcbf29ce484222325ull},
    {"two_colours_300x200", 300, 200, 0x0da44ab219ca2b55ull, {0, 0, 200, 200}, 2,
     0xd70e50bf9f34b9a5ull, {0xcf5966b4788ada15ull, 0xcf5966b4788ada15ull, 0xcf5966b4788ada15ull}, 0xcf5966b4788ada15ull},
    {"two_colours_200x300", 200, 300, 0xf98de38826e13005ull, {0, 24, 200, 200}, 2,
     0x3eef2dbc97964c65ull, {0x29da7487ecd0932dull, 0x29da7487ecd0932dull, 0x29da7487ecd0932dull}, 0x29da7487ecd0932dull},
    {"two_colours_1002x1000", 1002, 1000, 0xe245cc23d0fc1b6dull, {0, 0, 1000, 1000}, 2,
     0x49587e07609f7535ull, {0xd39434acc6648253ull, 0xd39434acc6648253ull, 0xd39434acc6648253ull}, 0xd39434acc6648253ull},
    {"gradient_256x256", 256, 256, 0x6d1bb4126b46f625ull, {0, 0, 256, 256}, 1187,
     0x82daf907100fc75bull, {0x752f76fa177e02a2ull, 0x2ebe23b7da84299full, 0xadb8d5d12600b9aaull}, 0x1e6372112eb3c3e5ull},
    {"gradient_1001x700", 1001, 700, 0x3a8ba420c4556305ull, {0, 0, 700, 700}, 481,
     0xcf485c7fcab43600ull, {0xecc94afd8b3218e2ull, 0x10535178dd159916ull, 0x28850d1dba86a9beull}, 0x616f2612a3c9c46full},
    {"noise_200x150", 200, 150, 0x0766087443920550ull, {8, 0, 150, 150}, 632,
     0x0f996753ed47acb4ull, {0x175e69226a242e61ull, 0xe4ec5decfcf75c3eull, 0x8acdde459377e7bbull}, 0x28b761ec0e348031ull},
    {"worst_case_500x480", 500, 480, 0xb855273bfd992a75ull, {0, 0, 480, 480}, 11945,
     0xb8e3a8822e9671e5ull, {0xee7579781d4a54f5ull, 0x889e38e2cf026c51ull, 0x05558e04f4c9939dull}, 0xce8a3422a1c53d69ull},
// PINNED-TABLE-END
};

// The photo model's values of the same cases: golden_print --model photo.
const std::vector<PinnedRow> kPinnedPhoto = {
// PHOTO-TABLE-BEGIN
    {"coffee", 600, 400, 0xecab03a1b68aec58ull, {18, 0, 400, 400}, 208,
     0x34d55757fa751135ull, {0x6b4216b1f7fc1b1bull, 0xe383a0253858d845ull, 0x864e087ad0146760ull}, 0xbe590144df0d3957ull},
    {"rocket", 640, 427, 0x61685956fd6fbf45ull, {16, 0, 426, 426}, 229,
     0x8d0d2cb7257c5eb5ull, {0xde9156561d2710e8ull, 0x1c275fda10cdf307ull, 0xab0b6cc4b39cefffull}, 0x7c9ee12034362cdaull},
    {"coffee_4000x3000", 4000, 3000, 0x4374259318444cb5ull, {0, 0, 3000, 3000}, 462,
     0xa527d82597b37c02ull, {0x8f3bfc172568591cull, 0x62c146632970b5c2ull, 0xce77760888963d5eull}, 0xa7f8a800466d2877ull},
    {"rocket_3024x4032", 3024, 4032, 0x8b1d9145f71bbcfdull, {0, 48, 3024, 3024}, 189,
     0x96b864023b71ad8aull, {0x704fb91e712de758ull, 0xe900ed3c4c9d55e6ull, 0x8db17e7ffe692a6aull}, 0x5b97d7cdcf72fddcull},
    {"uniform_320x240", 320, 240, 0x5d67146d80d3cb25ull, {0, 0, 240, 240}, 1,
     0x969ef234371b8325ull, {0x80a69197c1fb9325ull, 0x80a69197c1fb9325ull, 0x80a69197c1fb9325ull}, 0x80a69197c1fb9325ull},
    {"uniform_2000x3", 2000, 3, 0x6733dc7a788d46c5ull, {0, 0, 0, 0}, 0,
     0xcbf29ce484222325ull, {0xcbf29ce484222325ull, 0xcbf29ce484222325ull, 0xcbf29ce484222325ull}, 0xcbf29ce484222325ull},
    {"two_colours_300x200", 300, 200, 0x0da44ab219ca2b55ull, {0, 0, 200, 200}, 2,
     0xd70e50bf9f34b9a5ull, {0xcf5966b4788ada15ull, 0xcf5966b4788ada15ull, 0xcf5966b4788ada15ull}, 0xcf5966b4788ada15ull},
    {"two_colours_200x300", 200, 300, 0xf98de38826e13005ull, {0, 24, 200, 200}, 2,
     0x3eef2dbc97964c65ull, {0x29da7487ecd0932dull, 0x29da7487ecd0932dull, 0x29da7487ecd0932dull}, 0x29da7487ecd0932dull},
    {"two_colours_1002x1000", 1002, 1000, 0xe245cc23d0fc1b6dull, {0, 0, 1000, 1000}, 2,
     0x49587e07609f7535ull, {0xd39434acc6648253ull, 0xd39434acc6648253ull, 0xd39434acc6648253ull}, 0xd39434acc6648253ull},
    {"gradient_256x256", 256, 256, 0x6d1bb4126b46f625ull, {0, 0, 256, 256}, 1187,
     0x82daf907100fc75bull, {0x02382e85d9b90c0bull, 0x83fc909ad4d2b975ull, 0x21b5dbf0aafae37cull}, 0xc4148b08e2cd70e6ull},
    {"gradient_1001x700", 1001, 700, 0x3a8ba420c4556305ull, {0, 0, 700, 700}, 481,
     0xcf485c7fcab43600ull, {0x2f77c80ac0d2ec1bull, 0xf4632f845a9f8a06ull, 0x13fbb2e6af2781b4ull}, 0x249339fc01473cf7ull},
    {"noise_200x150", 200, 150, 0x0766087443920550ull, {20, 0, 150, 150}, 632,
     0x0f996753ed47acb4ull, {0xb5a84a116ee558abull, 0xe635d4d60a63ab9full, 0xe1ccb774a69024caull}, 0xc76dde18e109f101ull},
    {"worst_case_500x480", 500, 480, 0xb855273bfd992a75ull, {20, 0, 480, 480}, 11945,
     0xb8e3a8822e9671e5ull, {0xddbfe59aae9b4935ull, 0xa42e1d13e5ab93f5ull, 0x63bdffcc1c8335f9ull}, 0x6436a40dbf4cb525ull},
// PHOTO-TABLE-END
};
// clang-format on

const PinnedRow* FindPinned(const std::string& name, const std::vector<PinnedRow>& table = kPinned) {
  for (const PinnedRow& row : table)
    if (name == row.name) return &row;
  return nullptr;
}

std::string Hex(uint64_t v) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "0x%016" PRIx64, v);
  return buf;
}

class GoldenTest : public ::testing::TestWithParam<std::string> {};

TEST_P(GoldenTest, MatchesPinnedValues) {
  const std::string name = GetParam();
  const PinnedRow* want = FindPinned(name);
  ASSERT_NE(want, nullptr) << "no pinned row for " << name << ": run golden_print and add it";

  pictures::Picture picture;
  std::string error;
  ASSERT_TRUE(MakeCasePicture(name, FINDRECT_GOLDEN_DATA_DIR, &picture, &error)) << error;
  ASSERT_EQ(picture.width, want->width);
  ASSERT_EQ(picture.height, want->height);
  Digest got;
  ASSERT_TRUE(ComputeDigest(picture, &got)) << "AnalyseSquareCrop refused " << name;
  // A different input means the decoder or the picture builder moved, not the pipeline.
  ASSERT_EQ(Hex(got.inputHash), Hex(want->inputHash)) << name << ": input pixels changed";

  EXPECT_EQ(got.cropX, want->crop.x) << name;
  EXPECT_EQ(got.cropY, want->crop.y) << name;
  EXPECT_EQ(got.cropW, want->crop.width) << name;
  EXPECT_EQ(got.cropH, want->crop.height) << name;
  EXPECT_EQ(got.regionCount, want->regionCount) << name;
  EXPECT_EQ(Hex(got.labelsHash), Hex(want->labelsHash)) << name << ": segment labels";
  for (int p = 0; p < 3; ++p)
    EXPECT_EQ(Hex(got.planeHash[p]), Hex(want->planeHash[p])) << name << ": saliency plane " << p;
  EXPECT_EQ(Hex(got.fusedHash), Hex(want->fusedHash)) << name << ": fused map";
  if (HasFailure()) ADD_FAILURE() << "current row:\n" << FormatRow(name, got);

  // The plain entry point must agree with the analysis (a square picture is
  // answered as the whole picture by both).
  int32_t x = -1, y = -1, w = -1, h = -1;
  LocateSquareCrop(picture.pixels.data(), picture.width, picture.height, &x, &y, &w, &h);
  EXPECT_EQ(x, want->crop.x) << name << ": LocateSquareCrop";
  EXPECT_EQ(y, want->crop.y) << name << ": LocateSquareCrop";
  EXPECT_EQ(w, want->crop.width) << name << ": LocateSquareCrop";
  EXPECT_EQ(h, want->crop.height) << name << ": LocateSquareCrop";
}

// The photo model's run of every case: its own pinned values, on every target.
TEST_P(GoldenTest, PhotoModelMatchesItsPinnedValues) {
  const std::string name = GetParam();
  const PinnedRow* want = FindPinned(name, kPinnedPhoto);
  ASSERT_NE(want, nullptr) << "no photo row for " << name << ": run golden_print --model photo and add it";
  pictures::Picture picture;
  std::string error;
  ASSERT_TRUE(MakeCasePicture(name, FINDRECT_GOLDEN_DATA_DIR, &picture, &error)) << error;
  Digest got;
  ASSERT_TRUE(ComputeDigest(picture, AnalysisModel::kPhoto, &got)) << "the photo model refused " << name;
  ASSERT_EQ(Hex(got.inputHash), Hex(want->inputHash)) << name << ": input pixels changed";
  EXPECT_EQ(got.cropX, want->crop.x) << name;
  EXPECT_EQ(got.cropY, want->crop.y) << name;
  EXPECT_EQ(got.cropW, want->crop.width) << name;
  EXPECT_EQ(got.cropH, want->crop.height) << name;
  EXPECT_EQ(got.regionCount, want->regionCount) << name;
  EXPECT_EQ(Hex(got.labelsHash), Hex(want->labelsHash)) << name << ": segment labels";
  for (int p = 0; p < 3; ++p)
    EXPECT_EQ(Hex(got.planeHash[p]), Hex(want->planeHash[p])) << name << ": saliency plane " << p;
  EXPECT_EQ(Hex(got.fusedHash), Hex(want->fusedHash)) << name << ": fused map";
  if (HasFailure()) ADD_FAILURE() << "current row:\n" << FormatRow(name, got);
}

// 1:1 from an analysis asked for every common ratio is the pinned square,
// and LocateSquareCrop's: the other ratios' searches leave it alone.
TEST_P(GoldenTest, SquareAmongOtherRatiosIsThePinnedCrop) {
  const std::string name = GetParam();
  const PinnedRow* want = FindPinned(name);
  ASSERT_NE(want, nullptr);
  pictures::Picture picture;
  std::string error;
  ASSERT_TRUE(MakeCasePicture(name, FINDRECT_GOLDEN_DATA_DIR, &picture, &error)) << error;
  Analysis analysis;
  ASSERT_TRUE(Analysis::Run(ArgbPicture(picture.pixels.data(), picture.width, picture.height), {}, &analysis).ok());
  for (const AspectRatio other : {AspectRatio{16, 9}, AspectRatio{4, 5}, AspectRatio{9, 16}, AspectRatio{3, 2}}) {
    Crop crop;
    (void)analysis.FindCrop(other, &crop);  // tiny pictures refuse some shapes
  }
  Crop square;
  const Status status = analysis.FindCrop({1, 1}, &square);
  // Where the square search answers the empty rectangle there is no square.
  if (want->crop.width == 0) {
    EXPECT_EQ(status.code(), StatusCode::kInvalidArgument) << name;
  } else {
    ASSERT_TRUE(status.ok()) << name << ": " << status.message();
  }
  CropRect located{-1, -1, -1, -1};
  LocateSquareCrop(picture.pixels.data(), picture.width, picture.height, &located.x, &located.y, &located.width,
                   &located.height);
  for (const CropRect& got : {status.ok() ? square.rect : CropRect{0, 0, 0, 0}, located}) {
    EXPECT_EQ(got.x, want->crop.x) << name;
    EXPECT_EQ(got.y, want->crop.y) << name;
    EXPECT_EQ(got.width, want->crop.width) << name;
    EXPECT_EQ(got.height, want->crop.height) << name;
  }
}

INSTANTIATE_TEST_SUITE_P(Pictures, GoldenTest, ::testing::ValuesIn(CaseNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

// Every case in turn through one context and one reused Analysis, forwards
// and then backwards (the working pictures grow, shrink and vanish between
// calls), then LocateCrops on the same context: each matches its pinned row.
TEST(GoldenContext, OneContextServesEveryCaseInTurn) {
  const std::vector<std::string> names = CaseNames();
  std::vector<std::string> order = names;
  order.insert(order.end(), names.rbegin(), names.rend());
  AnalysisContext context;
  Analysis analysis;
  for (const std::string& name : order) {
    const PinnedRow* want = FindPinned(name);
    ASSERT_NE(want, nullptr) << name;
    pictures::Picture picture;
    std::string error;
    ASSERT_TRUE(MakeCasePicture(name, FINDRECT_GOLDEN_DATA_DIR, &picture, &error)) << error;
    const PictureView view = ArgbPicture(picture.pixels.data(), picture.width, picture.height);
    ASSERT_TRUE(Analysis::Run(view, {}, &analysis, &context).ok()) << name;
    EXPECT_EQ(analysis.RegionCount(), want->regionCount) << name;
    EXPECT_EQ(Hex(pictures::Fnv1a64(analysis.SegmentLabels().data(), analysis.SegmentLabels().size())),
              Hex(want->labelsHash))
        << name << ": segment labels";
    const size_t n = analysis.FusedMap().size();
    ASSERT_EQ(analysis.Planes().size(), 3 * n) << name;
    for (size_t p = 0; p < 3; ++p) {
      EXPECT_EQ(Hex(pictures::Fnv1a64(analysis.Planes().data() + p * n, n)), Hex(want->planeHash[p]))
          << name << ": saliency plane " << p;
    }
    EXPECT_EQ(Hex(pictures::Fnv1a64(analysis.FusedMap().data(), n)), Hex(want->fusedHash)) << name << ": fused map";

    std::vector<Crop> crops;
    const Status status = LocateCrops(view, {{1, 1}}, {}, &crops, &context);
    const CropRect got = status.ok() ? crops[0].rect : CropRect{0, 0, 0, 0};
    EXPECT_TRUE(got.x == want->crop.x && got.y == want->crop.y && got.width == want->crop.width &&
                got.height == want->crop.height)
        << name << ": LocateCrops gave " << got.x << "," << got.y << "," << got.width << "," << got.height;
  }
}

// The two models taking turns on one context and one Analysis (each case by
// seed, photo, seed): each run matches its own model's pinned row, so nothing
// one model leaves in the working arrays reaches the other's results.
TEST(GoldenContext, ModelsTakeTurnsOnOneContext) {
  AnalysisContext context;
  Analysis analysis;
  for (const std::string& name : CaseNames()) {
    pictures::Picture picture;
    std::string error;
    ASSERT_TRUE(MakeCasePicture(name, FINDRECT_GOLDEN_DATA_DIR, &picture, &error)) << error;
    const PictureView view = ArgbPicture(picture.pixels.data(), picture.width, picture.height);
    for (const AnalysisModel model : {AnalysisModel::kSeed, AnalysisModel::kPhoto, AnalysisModel::kSeed}) {
      const PinnedRow* want = FindPinned(name, model == AnalysisModel::kPhoto ? kPinnedPhoto : kPinned);
      ASSERT_NE(want, nullptr) << name;
      ASSERT_TRUE(Analysis::Run(view, {}, AnalysisOptions{model}, &analysis, &context).ok()) << name;
      const size_t n = analysis.FusedMap().size();
      ASSERT_EQ(analysis.Planes().size(), 3 * n) << name;
      for (size_t p = 0; p < 3; ++p) {
        EXPECT_EQ(Hex(pictures::Fnv1a64(analysis.Planes().data() + p * n, n)), Hex(want->planeHash[p]))
            << name << " " << AnalysisModelName(model) << ": saliency plane " << p;
      }
      EXPECT_EQ(Hex(pictures::Fnv1a64(analysis.FusedMap().data(), n)), Hex(want->fusedHash))
          << name << " " << AnalysisModelName(model) << ": fused map";
    }
  }
}

// Every pinned row names a case that still exists, so a renamed case cannot
// leave its old values silently unchecked.
TEST(GoldenTable, EveryRowIsACase) {
  const std::vector<std::string> names = CaseNames();
  for (const std::vector<PinnedRow>* table : {&kPinned, &kPinnedPhoto}) {
    for (const PinnedRow& row : *table) {
      bool found = false;
      for (const std::string& n : names) found = found || n == row.name;
      EXPECT_TRUE(found) << row.name;
    }
  }
}

}  // namespace
}  // namespace golden
}  // namespace findrect
