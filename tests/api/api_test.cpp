// SPDX-License-Identifier: Apache-2.0
// The public API through include/findrect/ alone: every pixel format, stride
// and the row reader give the same analysis; every refusal says why.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <cstring>
#include <string>
#include <vector>

#include "findrect/findrect.h"
#include "photo_loader.h"
#include "pictures.h"

namespace findrect {
namespace {

using pictures::Picture;

// Checks the public analysis API largely by comparing complete runs: a reference run on packed
// ARGB pixels is held against runs through other formats, strides, row readers and reused
// contexts. Photo, AsGrey and Bytes prepare the inputs, Analyse and All collect the outputs into
// plain structs, and the two ExpectSame overloads compare those structs. The other tests pin
// refusal codes and messages, untouched out-parameters, ratio parsing and the crop rules on
// pictures small or regular enough to work out by hand. Crops are matched by position, so the
// order of kShapes matters throughout.
Picture Photo(const char* name) {
  Picture p;
  std::string error;
  EXPECT_TRUE(pictures::LoadPhoto(std::string(FINDRECT_TEST_DATA) + "/" + name, &p, &error)) << error;
  return p;
}

// The picture's pixels as bytes of format, each row padded to strideBytes
// (0: packed) with bytes that must never be read as pixels. Alpha is set to
// a value of its own so that a format that read it would show.
std::vector<uint8_t> Bytes(const Picture& p, PixelFormat format, int64_t strideBytes) {
  const int64_t packed = static_cast<int64_t>(p.width) * BytesPerPixel(format);
  const int64_t stride = strideBytes != 0 ? strideBytes : packed;
  // The filler also covers the padding after the last row, since the buffer holds stride x height
  // bytes.
  std::vector<uint8_t> out(static_cast<size_t>(stride * p.height), 0xA5);
  for (int32_t r = 0; r < p.height; ++r) {
    uint8_t* row = out.data() + r * stride;
    for (int32_t c = 0; c < p.width; ++c) {
      const uint32_t v = p.pixels[static_cast<size_t>(r) * p.width + c];
      const uint8_t red = uint8_t(v >> 16), green = uint8_t(v >> 8), blue = uint8_t(v);
      // Wraps at 256, so alpha changes from pixel to pixel: row 40, column 10 gives 290, stored as
      // 34.
      const uint8_t alpha = uint8_t(r * 7 + c);
      uint8_t* px = row + c * BytesPerPixel(format);
      switch (format) {
        case PixelFormat::kArgb32: {
          // Copied with memcpy because an odd stride leaves rows at addresses where a uint32_t
          // store would be misaligned. The bytes land in the machine's own order, as they do in an
          // array of uint32_t pixels.
          const uint32_t argb = uint32_t(alpha) << 24 | (v & 0xFFFFFFu);
          std::memcpy(px, &argb, 4);
          break;
        }
        case PixelFormat::kRgb8: px[0] = red, px[1] = green, px[2] = blue; break;
        case PixelFormat::kRgba8: px[0] = red, px[1] = green, px[2] = blue, px[3] = alpha; break;
        case PixelFormat::kBgra8: px[0] = blue, px[1] = green, px[2] = red, px[3] = alpha; break;
        // Green alone is stored, the same channel AsGrey spreads over all three, so these bytes
        // match an AsGrey picture.
        case PixelFormat::kGrey8: px[0] = green; break;
      }
    }
  }
  return out;
}

// Grey pictures are taken as red = green = blue.
Picture AsGrey(const Picture& p) {
  Picture grey = p;
  for (uint32_t& v : grey.pixels) {
    // Takes green as the grey level: 0xFF102030 gives g = 0x20 and becomes 0xFF202020.
    const uint32_t g = (v >> 8) & 0xFF;
    v = 0xFF000000u | g << 16 | g << 8 | g;
  }
  return grey;
}

// The outputs compared across input formats; crops follow the order of kShapes.
struct Result {
  std::vector<uint8_t> fused;
  std::vector<int32_t> labels;
  std::vector<CropRect> crops;
};

// Tests address these by position: entry 0 must stay 1:1, which is held against LocateSquareCrop,
// and entry 1 is the one compared with LocateCrops.
const std::vector<AspectRatio> kShapes = {{1, 1}, {16, 9}, {3, 4}, {2, 1}};

Result Analyse(const Analysis& a) {
  Result r{a.FusedMap(), a.SegmentLabels(), {}};
  std::vector<Crop> crops;
  // EXPECT and not ASSERT, because the fatal GoogleTest macros can only be used in functions
  // returning void. If the search fails in one run only, the crop counts differ in ExpectSame.
  EXPECT_TRUE(a.FindCrops(kShapes, &crops).ok());
  for (const Crop& c : crops) r.crops.push_back(c.rect);
  return r;
}

// The crop counts are asserted before the loop because it indexes both lists with the same i. A
// fatal failure leaves only this function, so the calling test goes on to its next combination.
// The arrays are compared inside EXPECT_TRUE so that a mismatch reports which one differs and not
// its elements.
void ExpectSame(const Result& want, const Result& got, const std::string& what) {
  EXPECT_TRUE(want.fused == got.fused) << what << ": fused map differs";
  EXPECT_TRUE(want.labels == got.labels) << what << ": labels differ";
  ASSERT_EQ(want.crops.size(), got.crops.size()) << what;
  for (size_t i = 0; i < want.crops.size(); ++i) {
    const CropRect& a = want.crops[i];
    const CropRect& b = got.crops[i];
    EXPECT_TRUE(a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height)
        << what << ", ratio " << FormatAspectRatio(kShapes[i]) << ": " << b.x << "," << b.y << "," << b.width
        << "," << b.height << " instead of " << a.x << "," << a.y << "," << a.width << "," << a.height;
  }
}

// The same photo in every format, packed and padded, and through the row
// reader: the same working picture, so the same maps and crops, and 1:1 is
// LocateSquareCrop's.
TEST(PictureFormats, EveryFormatStrideAndTheRowReaderGiveTheSameAnalysis) {
  // coffee is 600 x 400: step 2, so skipped rows and columns matter.
  for (const char* name : {"coffee.png"}) {
    for (bool grey : {false, true}) {
      const Picture photo = grey ? AsGrey(Photo(name)) : Photo(name);
      ASSERT_GT(photo.width, 0);
      Analysis reference;
      // The yardstick for every run below: packed ARGB pixels through a view, with no hints and no
      // context.
      ASSERT_TRUE(Analysis::Run(ArgbPicture(photo.pixels.data(), photo.width, photo.height), {}, &reference).ok());
      const Result want = Analyse(reference);
      // Starting from -1 makes a value that is never stored show up as a mismatch with the
      // reference crop.
      int32_t x = -1, y = -1, w = -1, h = -1;
      LocateSquareCrop(photo.pixels.data(), photo.width, photo.height, &x, &y, &w, &h);
      const CropRect square = want.crops[0];
      EXPECT_TRUE(square.x == x && square.y == y && square.width == w && square.height == h) << name;

      // Grey bytes hold only the green of the colour picture: held against
      // the grey picture alone.
      std::vector<PixelFormat> formats = {PixelFormat::kArgb32, PixelFormat::kRgb8, PixelFormat::kRgba8,
                                          PixelFormat::kBgra8};
      if (grey) formats = {PixelFormat::kGrey8};
      for (PixelFormat format : formats) {
        // For the 600 pixel wide photo in kRgb8 this is 1800 bytes, so the padded variant has a
        // stride of 1803.
        const int64_t packed = static_cast<int64_t>(photo.width) * BytesPerPixel(format);
        // Packed, and padded by an odd number of bytes (unaligned rows).
        for (int64_t stride : {int64_t{0}, packed + 3}) {
          const std::vector<uint8_t> bytes = Bytes(photo, format, stride);
          const std::string what = std::string(name) + (grey ? " grey" : "") + ", format " +
                                   std::to_string(static_cast<int>(format)) + ", stride " + std::to_string(stride);
          // Passes the stride as listed, so 0 reaches the API and its meaning of packed rows is
          // tested too.
          PictureView view{bytes.data(), photo.width, photo.height, stride, format};
          Analysis a;
          ASSERT_TRUE(Analysis::Run(view, {}, &a).ok()) << what;
          ExpectSame(want, Analyse(a), what);
          // The one-call route must agree with the two-step one; entry 1 is the 16:9 crop in both
          // lists.
          std::vector<Crop> located;
          ASSERT_TRUE(LocateCrops(view, kShapes, {}, &located).ok()) << what;
          EXPECT_EQ(located[1].rect.x, want.crops[1].x) << what;

          // The row reader over the same bytes, asked only the rows the
          // working geometry names, in order.
          const int64_t rowBytes = stride != 0 ? stride : packed;
          // Gives the reduction step and the reduced height, which predict the rows the reader
          // should be asked for.
          const WorkingGeometry g = WorkingGeometryFor(photo.width, photo.height);
          std::vector<int32_t> asked;
          // The reader records each request and hands out a pointer into bytes without copying. It
          // must use rowBytes, because stride is 0 for packed rows and would send every request to
          // row 0.
          RowSource rows{photo.width, photo.height, format, [&](int32_t row, const void** data) {
                           asked.push_back(row);
                           *data = bytes.data() + row * rowBytes;
                           return Status::Ok();
                         }};
          Analysis b;
          ASSERT_TRUE(Analysis::Run(rows, {}, &b).ok()) << what;
          ExpectSame(want, Analyse(b), what + ", row reader");
          // Asserted first, since the next loop indexes asked up to this height.
          ASSERT_EQ(asked.size(), static_cast<size_t>(g.workingHeight)) << what;
          // Working row r comes from source row r x step, so 400 rows at step 2 must give the
          // requests 0, 2, 4 up to 398, each once and in order.
          for (int32_t r = 0; r < g.workingHeight; ++r) EXPECT_EQ(asked[r], r * g.step) << what;
        }
      }
    }
  }
}

// Everything an analysis hands out, for comparing runs bit for bit.
struct Everything {
  // These are copies of what the Analysis returned, so a stored Everything stays comparable after
  // that Analysis is run again.
  std::vector<uint8_t> fused, planes;
  std::vector<int32_t> labels;
  int32_t regions = 0;
  int32_t focusX = 0, focusY = 0;
  std::vector<Crop> crops;
};

Everything All(const Analysis& a) {
  Everything e{a.FusedMap(), a.Planes(), a.SegmentLabels(), a.RegionCount(), a.Focus().x, a.Focus().y, {}};
  for (const AspectRatio& shape : kShapes) {
    Crop crop;
    // A refused shape is left out and not reported here, since the 2000 x 3 picture has no square
    // crop. Positions in crops can therefore differ from positions in kShapes.
    if (a.FindCrop(shape, &crop).ok()) e.crops.push_back(crop);
  }
  return e;
}

// Also compares kept, which the Result overload does not. Equal counts are required first, so a
// shape refused in just one of the two runs is caught before the lists are walked in step.
void ExpectSame(const Everything& want, const Everything& got, const std::string& what) {
  EXPECT_TRUE(want.fused == got.fused) << what << ": fused map";
  EXPECT_TRUE(want.planes == got.planes) << what << ": planes";
  EXPECT_TRUE(want.labels == got.labels) << what << ": labels";
  EXPECT_EQ(want.regions, got.regions) << what;
  EXPECT_EQ(want.focusX, got.focusX) << what;
  EXPECT_EQ(want.focusY, got.focusY) << what;
  ASSERT_EQ(want.crops.size(), got.crops.size()) << what;
  for (size_t i = 0; i < want.crops.size(); ++i) {
    const CropRect& a = want.crops[i].rect;
    const CropRect& b = got.crops[i].rect;
    EXPECT_TRUE(a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height &&
                want.crops[i].kept == got.crops[i].kept)
        << what << ", crop " << i;
  }
}

// One context through pictures whose working pictures grow, shrink, vanish
// (2000 x 3) and come back, with and without hints, through a view and the
// row reader, into a new and into a reused Analysis: every run is the run
// without a context, bit for bit. A reader failing half-way leaves the
// context as good as before.
TEST(AnalysisContext, ResultsAreThoseOfCallsWithoutOne) {
  const Picture photo = Photo("chelsea.png");
  ASSERT_GT(photo.width, 0);
  Hints hinted;
  // Hint rectangles are in source pixels and must overlap each picture they are paired with, since
  // a keep rectangle wholly outside is refused. In the 300 x 451 picture the keep covers columns
  // 200 to 239 and rows 50 to 89.
  hinted.boosts.push_back(Boost{CropRect{10, 20, 120, 80}, 2.0});
  hinted.keep.push_back(CropRect{200, 50, 40, 40});
  struct Case {
    Picture picture;
    Hints hints;
  };
  // Later checks pick entries by index: 0 is the plain photo and 5 is the WorstCase picture. New
  // cases belong at the end, or those indices must move with them.
  const std::vector<Case> cases = {
      {photo, {}},
      {pictures::FitPhoto(photo, 1800, 1200), hinted},  // larger working picture, step 4
      {pictures::Noise(64, 48, 7), {}},
      {pictures::Uniform(2000, 3, pictures::Argb(9, 9, 9)), {}},  // nothing to rate
      {pictures::FitPhoto(photo, 300, 451), hinted},
      {pictures::WorstCase(), {}},
      {photo, hinted},
  };
  // The expected results, each from a new Analysis without a context.
  std::vector<Everything> want;
  for (const Case& c : cases) {
    Analysis a;
    ASSERT_TRUE(Analysis::Run(ArgbPicture(c.picture.pixels.data(), c.picture.width, c.picture.height), c.hints, &a)
                    .ok());
    want.push_back(All(a));
  }

  AnalysisContext context;
  // Shared by all cases and both passes, so anything left from a larger earlier picture would show
  // up in the comparison.
  Analysis reused;
  for (int pass = 0; pass < 2; ++pass) {
    for (size_t i = 0; i < cases.size(); ++i) {
      const Picture& p = cases[i].picture;
      const std::string what = "pass " + std::to_string(pass) + ", case " + std::to_string(i);
      const PictureView view = ArgbPicture(p.pixels.data(), p.width, p.height);
      ASSERT_TRUE(Analysis::Run(view, cases[i].hints, &reused, &context).ok()) << what;
      ExpectSame(want[i], All(reused), what + ", reused Analysis");

      // This is the second source row a reader is asked for. With step 4 the requests are 0, 4, 8
      // and so on: row 0 succeeds and row 4 fails, so the run breaks off after it has begun to
      // take in rows.
      const int32_t failAt = WorkingGeometryFor(p.width, p.height).step;
      // Fails in pass 0 only. In pass 1 the same reader delivers all rows, which puts a complete
      // reader run through the context as well.
      RowSource failing{p.width, p.height, PixelFormat::kArgb32, [&](int32_t row, const void** data) {
                          if (pass == 0 && row >= failAt) return Status(StatusCode::kReadFailed, "gone");
                          *data = p.pixels.data() + static_cast<size_t>(row) * static_cast<size_t>(p.width);
                          return Status::Ok();
                        }};
      Analysis fresh;
      const Status status = Analysis::Run(failing, cases[i].hints, &fresh, &context);
      // A working picture of at most one row never asks for failAt, so its run succeeds even in
      // pass 0. The 2000 x 3 picture is such a case: 3 / 4 leaves no rows.
      if (pass == 0 && WorkingGeometryFor(p.width, p.height).workingHeight > 1) {
        EXPECT_EQ(status.code(), StatusCode::kReadFailed) << what;
      } else {
        ASSERT_TRUE(status.ok()) << what;
        ExpectSame(want[i], All(fresh), what + ", row reader");
      }

      std::vector<Crop> crops;
      // Refusal is accepted only where the height is below the step, as with 2000 x 3 at step 4,
      // which has no square. In that case crops stays empty and the comparisons below are skipped.
      ASSERT_TRUE(LocateCrops(view, {{1, 1}, {16, 9}}, cases[i].hints, &crops, &context).ok() ||
                  p.height < WorkingGeometryFor(p.width, p.height).step)
          << what;
      if (!crops.empty()) {
        // Positions 0 and 1 are 1:1 and 16:9 in both lists, because kShapes starts with the same
        // two shapes.
        EXPECT_EQ(crops[0].rect.x, want[i].crops[0].rect.x) << what << ", LocateCrops";
        EXPECT_EQ(crops[1].rect.x, want[i].crops[1].rect.x) << what << ", LocateCrops";
        EXPECT_EQ(crops[1].rect.y, want[i].crops[1].rect.y) << what << ", LocateCrops";
      }
    }
    // The second pass runs on a context moved twice: the moved-from one is
    // empty and usable, and one released after a call serves the next.
    AnalysisContext moved(std::move(context));
    // Hands the used state back to context for the next pass, which leaves moved as the moved-from
    // object for the runs below.
    context = std::move(moved);
    Analysis fromEmpty;
    ASSERT_TRUE(Analysis::Run(ArgbPicture(photo.pixels.data(), photo.width, photo.height), {}, &fromEmpty, &moved)
                    .ok());
    ExpectSame(want[0], All(fromEmpty), "a moved-from context");
    // Releasing must leave the context usable, so the same object runs the same picture again
    // straight afterwards.
    moved.Release();
    ASSERT_TRUE(Analysis::Run(ArgbPicture(photo.pixels.data(), photo.width, photo.height), {}, &fromEmpty, &moved)
                    .ok());
    ExpectSame(want[0], All(fromEmpty), "a released context");
  }
  // An Analysis is its own: later calls on its context leave it alone, and
  // it outlives the context.
  const PictureView view = ArgbPicture(photo.pixels.data(), photo.width, photo.height);
  // Fills reused from context once more, so that the next run on that context could overwrite its
  // data if the two shared storage.
  ASSERT_TRUE(Analysis::Run(view, {}, &reused, &context).ok());
  Analysis other;
  const Picture& worst = cases[5].picture;
  ASSERT_TRUE(Analysis::Run(ArgbPicture(worst.pixels.data(), worst.width, worst.height), {}, &other, &context).ok());
  // Would show the WorstCase values if the Analysis still pointed into the context's arrays.
  ExpectSame(want[0], All(reused), "after a later call on its context");
  {
    AnalysisContext shortLived;
    // Overwrites other while shortLived exists; the comparison comes after the closing brace has
    // destroyed that context.
    ASSERT_TRUE(Analysis::Run(view, {}, &other, &shortLived).ok());
  }
  ExpectSame(want[0], All(other), "after its context is gone");
}

// Reports success without setting the row pointer, which the API has to answer with kReadFailed.
Status ReadNothing(int32_t, const void**) { return Status::Ok(); }

// Every refusal, with the API's code and words; out-parameters stay as they were.
TEST(Refusals, EachNamesTheRuleItBroke) {
  const std::vector<uint32_t> px(12 * 8, 0xFF336699u);
  const PictureView good = ArgbPicture(px.data(), 12, 8);
  const auto run = [](const PictureView& v, const Hints& h) {
    Analysis a;
    return Analysis::Run(v, h, &a);
  };
  const auto view = [&](const void* p, int32_t w, int32_t h, int64_t stride, PixelFormat f) {
    return PictureView{p, w, h, stride, f};
  };
  Analysis ran;
  ASSERT_TRUE(Analysis::Run(good, {}, &ran).ok());
  const Hints boostNoWidth{{Boost{CropRect{1, 2, 0, 5}, 1.0}}, {}};
  const Hints weightZero{{Boost{CropRect{0, 0, 4, 4}, 1.0}, Boost{CropRect{1, 1, 2, 2}, 0.0}}, {}};
  const Hints weightNan{{Boost{CropRect{0, 0, 4, 4}, std::nan("")}}, {}};
  const Hints weightInf{{Boost{CropRect{0, 0, 4, 4}, -HUGE_VAL}}, {}};
  const Hints keepFlat{{}, {CropRect{1, 1, 3, 0}}};
  const Hints keepOutside{{}, {CropRect{12, 0, 3, 3}}};
  // One over each cap (the cap itself runs below); the count is checked
  // before the entries, so a bad one among them does not hide it.
  Hints tooManyBoosts, tooManyKeep, atTheCaps;
  tooManyBoosts.boosts.assign(MaxBoosts + 1, Boost{CropRect{0, 0, 0, 0}, 1.0});
  tooManyKeep.keep.assign(MaxKeepRects + 1, CropRect{0, 0, 4, 4});
  atTheCaps.boosts.assign(MaxBoosts, Boost{CropRect{0, 0, 4, 4}, 1.0});
  atTheCaps.keep.assign(MaxKeepRects, CropRect{0, 0, 4, 4});
  EXPECT_TRUE(run(good, atTheCaps).ok());
  struct Case {
    const char* what;
    std::function<Status()> call;
    StatusCode code;
    const char* message;
  };
  const Case cases[] = {
      {"null pixels", [&] { return run(view(nullptr, 12, 8, 0, PixelFormat::kArgb32), {}); },
       StatusCode::kInvalidArgument, "pixels is null"},
      {"no width", [&] { return run(view(px.data(), 0, 8, 0, PixelFormat::kArgb32), {}); },
       StatusCode::kInvalidArgument, "width and height must be at least 1, got 0x8"},
      {"negative height", [&] { return run(view(px.data(), 12, -3, 0, PixelFormat::kRgb8), {}); },
       StatusCode::kInvalidArgument, "width and height must be at least 1, got 12x-3"},
      {"unknown format", [&] { return run(view(px.data(), 12, 8, 0, static_cast<PixelFormat>(9)), {}); },
       StatusCode::kInvalidArgument, "pixel format 9 is not one of kArgb32, kRgb8, kRgba8, kBgra8, kGrey8"},
      {"short stride", [&] { return run(view(px.data(), 12, 8, 35, PixelFormat::kRgb8), {}); },
       StatusCode::kInvalidArgument, "strideBytes 35 is below the 36 bytes of a row"},
      {"negative stride", [&] { return run(view(px.data(), 12, 8, -48, PixelFormat::kArgb32), {}); },
       StatusCode::kInvalidArgument, "strideBytes -48 is below the 48 bytes of a row"},
      {"stride overflows", [&] { return run(view(px.data(), 12, 8, INT64_MAX / 4, PixelFormat::kArgb32), {}); },
       StatusCode::kInvalidArgument, "strideBytes 2305843009213693951 x height 8 overflows 64 bits"},
      {"null out", [&] { return Analysis::Run(good, {}, nullptr); }, StatusCode::kInvalidArgument, "out is null"},
      {"reader unset", [&] { Analysis a; return Analysis::Run(RowSource{12, 8, PixelFormat::kArgb32, {}}, {}, &a); },
       StatusCode::kInvalidArgument, "readRow is not set"},
      {"reader gives nothing",
       [&] { Analysis a; return Analysis::Run(RowSource{12, 8, PixelFormat::kArgb32, ReadNothing}, {}, &a); },
       StatusCode::kReadFailed, "readRow gave no pixels for row 0"},
      {"reader fails",
       [&] {
         Analysis a;
         RowSource rows{12, 8, PixelFormat::kArgb32, [](int32_t row, const void**) {
                          return Status(StatusCode::kReadFailed, "tile " + std::to_string(row) + " is gone");
                        }};
         return Analysis::Run(rows, {}, &a);
       },
       StatusCode::kReadFailed, "tile 0 is gone"},
      {"boost without width", [&] { return run(good, boostNoWidth); }, StatusCode::kInvalidArgument,
       "boost 0 (1,2,0,5): width and height must be at least 1"},
      {"weight 0", [&] { return run(good, weightZero); }, StatusCode::kInvalidArgument,
       "boost 1 (1,1,2,2): weight must be finite and above 0, got 0"},
      {"weight nan", [&] { return CheckHints(weightNan); }, StatusCode::kInvalidArgument,
       "boost 0 (0,0,4,4): weight must be finite and above 0, got nan"},
      {"weight -inf", [&] { return CheckHints(weightInf); }, StatusCode::kInvalidArgument,
       "boost 0 (0,0,4,4): weight must be finite and above 0, got -inf"},
      {"too many boosts", [&] { return run(good, tooManyBoosts); }, StatusCode::kInvalidArgument,
       "257 boosts: at most 256 are allowed"},
      {"too many keep rectangles", [&] { return CheckHints(tooManyKeep); }, StatusCode::kInvalidArgument,
       "257 keep rectangles: at most 256 are allowed"},
      {"keep without height", [&] { return run(good, keepFlat); }, StatusCode::kInvalidArgument,
       "keep 0 (1,1,3,0): width and height must be at least 1"},
      {"keep outside", [&] { return run(good, keepOutside); }, StatusCode::kInvalidArgument,
       "keep 0 (12,0,3,3): lies wholly outside the 12x8 picture"},
      {"ratio 0:9", [&] { Crop c; return ran.FindCrop({0, 9}, &c); }, StatusCode::kInvalidArgument,
       "aspect ratio \"0:9\": each side must be 1 to 10000"},
      {"ratio 10001:1", [&] { Crop c; return ran.FindCrop({10001, 1}, &c); }, StatusCode::kInvalidArgument,
       "aspect ratio \"10001:1\": each side must be 1 to 10000"},
      {"ratio too thin", [&] { Crop c; return ran.FindCrop({1, 10000}, &c); }, StatusCode::kInvalidArgument,
       "aspect ratio \"1:10000\" leaves a crop under one pixel wide in the 12x8 picture"},
      {"ratio too flat", [&] { Crop c; return ran.FindCrop({13, 1}, &c); }, StatusCode::kInvalidArgument,
       "aspect ratio \"13:1\" leaves a crop under one pixel high in the 12x8 picture"},
      {"null crop", [&] { return ran.FindCrop({1, 1}, nullptr); }, StatusCode::kInvalidArgument, "crop is null"},
      {"null crops", [&] { return ran.FindCrops({{1, 1}}, nullptr); }, StatusCode::kInvalidArgument,
       "crops is null"},
      {"not run", [&] { Crop c; return Analysis().FindCrop({1, 1}, &c); }, StatusCode::kInvalidArgument,
       "the analysis has not run"},
      {"locate: null crops", [&] { return LocateCrops(good, {{1, 1}}, {}, nullptr); },
       StatusCode::kInvalidArgument, "crops is null"},
      // Even with only the picture's own ratio, which needs no analysis.
      {"locate: bad hints", [&] { std::vector<Crop> c; return LocateCrops(good, {{3, 2}}, keepOutside, &c); },
       StatusCode::kInvalidArgument, "keep 0 (12,0,3,3): lies wholly outside the 12x8 picture"},
      {"locate: bad ratio", [&] { std::vector<Crop> c; return LocateCrops(good, {{1, 1}, {0, 1}}, {}, &c); },
       StatusCode::kInvalidArgument, "aspect ratio \"0:1\": each side must be 1 to 10000"},
      {"parse: text", [&] { AspectRatio r; return ParseAspectRatio("16/9", &r); }, StatusCode::kInvalidArgument,
       "aspect ratio \"16/9\": expected W:H or WxH, two whole numbers"},
      {"parse: range", [&] { AspectRatio r; return ParseAspectRatio("0x9", &r); }, StatusCode::kInvalidArgument,
       "aspect ratio \"0x9\": each side must be 1 to 10000"},
      {"parse: long", [&] { AspectRatio r; return ParseAspectRatio("99999999999999999999:1", &r); },
       StatusCode::kInvalidArgument, "aspect ratio \"99999999999999999999:1\": each side must be 1 to 10000"},
      {"parse: null", [&] { return ParseAspectRatio("16:9", nullptr); }, StatusCode::kInvalidArgument,
       "ratio is null"},
      {"draw: null", [&] { return DrawCropBorder(nullptr, 4, 4, {0, 0, 4, 4}, BorderColour); },
       StatusCode::kInvalidArgument, "pixels is null"},
      {"draw: no height",
       [&] { std::vector<uint32_t> p(16); return DrawCropBorder(p.data(), 4, 0, {0, 0, 4, 4}, BorderColour); },
       StatusCode::kInvalidArgument, "width and height must be at least 1, got 4x0"},
  };
  for (const Case& c : cases) {
    const Status status = c.call();
    EXPECT_EQ(status.code(), c.code) << c.what;
    EXPECT_EQ(status.message(), c.message) << c.what;
  }
}

TEST(Refusals, OutParametersAreWrittenOnlyOnSuccess) {
  const std::vector<uint32_t> px(12 * 8, 0xFF336699u);
  Analysis a;
  ASSERT_TRUE(Analysis::Run(ArgbPicture(px.data(), 12, 8), {}, &a).ok());
  // A copy of a finished analysis, so the failed run below has a result it could damage; the width
  // must still read 12.
  Analysis kept = a;
  EXPECT_FALSE(Analysis::Run(ArgbPicture(nullptr, 12, 8), {}, &kept).ok());
  EXPECT_EQ(kept.Width(), 12);
  // Recognisable values that differ from one another, so that a partial write by the refused call
  // shows.
  Crop crop{{7, 7}, {1, 2, 3, 4}, false};
  EXPECT_FALSE(a.FindCrop({0, 1}, &crop).ok());
  EXPECT_TRUE(crop.aspect.width == 7 && crop.rect.x == 1 && crop.rect.height == 4 && !crop.kept);
  // Three entries, while the call asks for two shapes of which the first is valid. The size would
  // change if the valid crop were handed out before the second shape is refused.
  std::vector<Crop> crops(3);
  EXPECT_FALSE(a.FindCrops({{1, 1}, {0, 1}}, &crops).ok());
  EXPECT_EQ(crops.size(), 3u);
  AspectRatio ratio{5, 6};
  EXPECT_FALSE(ParseAspectRatio("", &ratio).ok());
  EXPECT_TRUE(ratio.width == 5 && ratio.height == 6);
}

// The first interface's answers to what the new one refuses.
TEST(FirstInterface, NullOutParametersAreSkippedOrRefused) {
  const pictures::Picture p = pictures::Noise(600, 400, 7);
  int32_t x = -1, y = -1, w = -1, h = -1;
  LocateSquareCrop(p.pixels.data(), 600, 400, &x, &y, &w, &h);
  // Asks for one value and passes null for the other three, which must not disturb the one that is
  // stored.
  int32_t onlyWidth = -1;
  LocateSquareCrop(p.pixels.data(), 600, 400, nullptr, nullptr, &onlyWidth, nullptr);
  EXPECT_EQ(onlyWidth, w);
  LocateSquareCrop(p.pixels.data(), 600, 400, nullptr, nullptr, nullptr, nullptr);  // no store, no crash
  EXPECT_FALSE(LocateSquareCrop(p.pixels.data(), 600, 400, {}, nullptr));
  EXPECT_FALSE(AnalyseSquareCrop(p.pixels.data(), 600, 400, {}, nullptr));
  // The old boost rule stands: outside the picture is refused, not clipped.
  CropRect crop{9, 9, 9, 9};
  // The boost covers columns 590 to 609 of a 600 pixel wide picture, so only half of it lies
  // inside. A refusal must also leave crop at its starting values.
  EXPECT_FALSE(LocateSquareCrop(p.pixels.data(), 600, 400, {CropRect{590, 0, 20, 20}}, &crop));
  EXPECT_EQ(crop.x, 9);
}

TEST(AspectRatios, ParseAndFormat) {
  struct Case {
    const char* text;
    bool ok;
    AspectRatio ratio;
  };
  // Leading zeros are accepted, and the separator is a colon or a lower-case x. Spaces, signs, a
  // missing side and a third number are refused. The 20 digit number exceeds 64 bits, so it must
  // be refused as too large and not wrap round into the range.
  const Case cases[] = {{"16:9", true, {16, 9}}, {"16x9", true, {16, 9}}, {"1:1", true, {1, 1}},
                        {"10000x10000", true, {10000, 10000}}, {"007:3", true, {7, 3}},
                        {"0:9", false, {}}, {"10001:1", false, {}}, {"16:", false, {}}, {":9", false, {}},
                        {"16:9:1", false, {}}, {"16 : 9", false, {}}, {"+16:9", false, {}},
                        {"-1:9", false, {}}, {"16X9", false, {}}, {"99999999999999999999:1", false, {}}};
  for (const Case& c : cases) {
    AspectRatio r{};
    const Status s = ParseAspectRatio(c.text, &r);
    EXPECT_EQ(s.ok(), c.ok) << c.text;
    // The parsed value is compared only on success; refused texts carry an empty ratio as filler.
    if (c.ok) {
      EXPECT_TRUE(r.width == c.ratio.width && r.height == c.ratio.height) << c.text;
    }
  }
  EXPECT_EQ(FormatAspectRatio({16, 9}), "16:9");
  EXPECT_EQ(FormatAspectRatio({4, 3}, 'x'), "4x3");
}

// The crop rules of the header: the picture's own ratio is the whole picture
// without a read; an empty working picture gives (0, 0, 0, 0) where the sides
// round to nothing; boosts wholly outside are listed, partial ones clipped.
TEST(Analysis, DocumentedCropRules) {
  std::vector<Crop> crops;
  // The picture's own ratio needs no pixel: the reader must never be called.
  RowSource never{300, 200, PixelFormat::kRgb8, [](int32_t, const void**) {
                    // ADD_FAILURE records the failure without leaving the lambda, which must still
                    // return a Status.
                    ADD_FAILURE() << "a row was read";
                    return Status(StatusCode::kInternal, "read");
                  }};
  // Both 3:2 and 6:4 equal the ratio of 300 x 200, so ratios are compared by value and not by
  // their written terms.
  ASSERT_TRUE(LocateCrops(never, {{3, 2}, {6, 4}}, {}, &crops).ok());
  ASSERT_EQ(crops.size(), 2u);
  // The crop reports the ratio as it was asked for, 6:4, and not reduced to 3:2.
  EXPECT_TRUE(crops[1].rect.width == 300 && crops[1].rect.height == 200 && crops[1].aspect.width == 6);

  // 2000 x 3: step 4, working picture 500 x 0.
  const std::vector<uint32_t> thin(2000 * 3, 0xFF808080u);
  Analysis a;
  // The run itself succeeds although the reduced picture has no rows; only shapes that cannot be
  // cut are refused later.
  ASSERT_TRUE(Analysis::Run(ArgbPicture(thin.data(), 2000, 3), {}, &a).ok());
  EXPECT_TRUE(a.FusedMap().empty());
  EXPECT_EQ(a.RegionCount(), 0);
  // With nothing to rate, the focus falls on the middle column, 2000 / 2.
  EXPECT_EQ(a.Focus().x, 1000);
  // No square: its side, the short side rounded down to the step, is 0. The
  // first interface still answers the empty rectangle.
  Crop square;
  const Status noSquare = a.FindCrop({1, 1}, &square);
  EXPECT_EQ(noSquare.code(), StatusCode::kInvalidArgument);
  EXPECT_EQ(noSquare.message(),
            "aspect ratio \"1:1\" leaves no square: the short side is below the reduction step 4 in the 2000x3 picture");
  int32_t x = -1, y = -1, w = -1, h = -1;
  LocateSquareCrop(thin.data(), 2000, 3, &x, &y, &w, &h);
  EXPECT_TRUE(x == 0 && y == 0 && w == 0 && h == 0);
  Crop whole;
  // The picture's own ratio still gives the whole picture, even though the square was refused.
  ASSERT_TRUE(a.FindCrop({2000, 3}, &whole).ok());
  EXPECT_TRUE(whole.rect.width == 2000 && whole.rect.height == 3);

  const pictures::Picture p = pictures::Noise(600, 400, 3);
  // The first boost reaches from -50 to 49 on both axes and is cut to 0 to 49. The second starts
  // at column 600, the first one outside, so it is the one listed as ignored.
  const Hints hints{{Boost{CropRect{-50, -50, 100, 100}, 2.0}, Boost{CropRect{600, 0, 5, 5}, 1.0}}, {}};
  Analysis boosted;
  ASSERT_TRUE(Analysis::Run(ArgbPicture(p.pixels.data(), 600, 400), hints, &boosted).ok());
  ASSERT_EQ(boosted.IgnoredBoosts().size(), 1u);
  EXPECT_EQ(boosted.IgnoredBoosts()[0].rect.x, 600);
  // The clipped boost (0, 0, 50, 50) at weight 1 is the old boosted search;
  // a weight scales the one bump, which the stretch to 255 undoes.
  CropRect old{};
  ASSERT_TRUE(LocateSquareCrop(p.pixels.data(), 600, 400, {CropRect{0, 0, 50, 50}}, &old));
  ASSERT_TRUE(boosted.FindCrop({1, 1}, &square).ok());
  EXPECT_TRUE(square.rect.x == old.x && square.rect.y == old.y && square.rect.width == old.width);
}

// Keep rectangles: the crop contains them when a crop of the shape can, and
// says so when it cannot.
TEST(Analysis, KeepRectanglesAreHonouredOrReported) {
  const pictures::Picture p = pictures::Noise(600, 400, 5);
  const PictureView view = ArgbPicture(p.pixels.data(), 600, 400);
  Analysis a;
  ASSERT_TRUE(Analysis::Run(view, Hints{{}, {CropRect{0, 150, 20, 20}}}, &a).ok());
  Crop wide;
  ASSERT_TRUE(a.FindCrop({2, 1}, &wide).ok());
  EXPECT_TRUE(wide.kept);
  // The largest 2:1 crop of 600 x 400 is 600 x 300, so x has to be 0 and only y can move. Rows 150
  // to 169 of the keep rectangle must fall between y and y + 299.
  EXPECT_TRUE(wide.rect.x == 0 && wide.rect.width == 600 && wide.rect.y <= 150 && wide.rect.y + 300 >= 170);
  Analysis both;
  // The two rectangles sit in opposite corners and together span all 600 columns, while a 1:2 crop
  // of height 400 is just 200 wide.
  ASSERT_TRUE(Analysis::Run(view, Hints{{}, {CropRect{0, 0, 10, 10}, CropRect{590, 390, 10, 10}}}, &both).ok());
  Crop tall;
  ASSERT_TRUE(both.FindCrop({1, 2}, &tall).ok());
  // An impossible keep is no error: the call succeeds, the crop has its full height, and kept says
  // that the rectangles are not all inside.
  EXPECT_FALSE(tall.kept);
  EXPECT_EQ(tall.rect.height, 400);
}

}  // namespace
}  // namespace findrect
