// SPDX-License-Identifier: Apache-2.0
// The C functions the JavaScript layer (findrect.js) calls.
//
// Plain exported functions over linear memory rather than embind: the layer
// is written by hand anyway, the module stays small (no embind runtime or
// type registry), and every buffer has an explicit owner: a Result lives
// from fr_analyse to fr_release and owns everything the accessors point into.
// Rules and messages are the public API's; this file only translates.
#include <emscripten/emscripten.h>

#include <cmath>
#include <cstdint>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "findrect/findrect.h"
#include "findrect/version.h"

namespace {

using findrect::Status;

struct Result {
  Status status;
  findrect::Analysis analysis;
  std::vector<findrect::Crop> crops;
  std::vector<int32_t> cropValues;        // 7 a crop: aspect w, h, x, y, width, height, kept
  std::vector<std::string> cropAspects;   // FormatAspectRatio of each crop
  std::vector<int32_t> geometry;
  std::vector<double> ignoredBoosts;      // 5 a boost: x, y, width, height, weight
};

// A JavaScript number that must become an int32 field: the host's numbers
// are doubles, so a fraction or a value past 32 bits has no C++ form.
bool ToInt32(double v, int32_t* out) {
  if (!(v >= -2147483648.0 && v <= 2147483647.0) || std::trunc(v) != v) return false;
  *out = static_cast<int32_t>(v);
  return true;
}

Status ReadRect(const double* v, const char* what, int32_t index, findrect::CropRect* rect) {
  static const char* const kFields[4] = {"x", "y", "width", "height"};
  int32_t* fields[4] = {&rect->x, &rect->y, &rect->width, &rect->height};
  for (int k = 0; k < 4; ++k)
    if (!ToInt32(v[k], fields[k]))
      return Status(findrect::StatusCode::kInvalidArgument,
                    std::string(what) + " " + std::to_string(index) + ": " + kFields[k] + " is not a 32-bit integer");
  return Status();
}

}  // namespace

extern "C" {

// Analyses a packed width x height RGBA picture with boosts (x, y, width,
// height, weight each), keep rectangles (x, y, width, height each) and the
// model named by its UTF-8 text (pointer and length).
// Returns null only when not even the result fits in memory; otherwise the
// caller reads fr_status_code and releases the result with fr_release.
EMSCRIPTEN_KEEPALIVE Result* fr_analyse(const uint8_t* rgba, int32_t width, int32_t height, const double* boosts,
                                        int32_t boostCount, const double* keep, int32_t keepCount,
                                        const char* model, int32_t modelLength) {
  Result* r = new (std::nothrow) Result;
  if (r == nullptr) return nullptr;
  findrect::AnalysisOptions options;
  r->status = findrect::ParseAnalysisModel(std::string_view(model, static_cast<size_t>(modelLength)),
                                           &options.model);
  if (!r->status.ok()) return r;
  findrect::Hints hints;
  for (int32_t i = 0; i < boostCount && r->status.ok(); ++i) {
    findrect::Boost b;
    r->status = ReadRect(boosts + 5 * i, "boost", i, &b.rect);
    b.weight = boosts[5 * i + 4];
    hints.boosts.push_back(b);
  }
  for (int32_t i = 0; i < keepCount && r->status.ok(); ++i) {
    findrect::CropRect k;
    r->status = ReadRect(keep + 4 * i, "keep rectangle", i, &k);
    hints.keep.push_back(k);
  }
  if (!r->status.ok()) return r;
  findrect::PictureView view{rgba, width, height, 0, findrect::PixelFormat::kRgba8};
  // The module runs on one thread, so one context serves every call and its
  // arrays stay in the heap the first call grew.
  static findrect::AnalysisContext context;
  r->status = findrect::Analysis::Run(view, hints, options, &r->analysis, &context);
  if (!r->status.ok()) return r;
  const findrect::WorkingGeometry g = r->analysis.Geometry();
  const findrect::FocusPoint focus = r->analysis.Focus();
  r->geometry = {r->analysis.Width(), r->analysis.Height(), g.shift, g.step, g.workingWidth, g.workingHeight,
                 r->analysis.RegionCount(), focus.x, focus.y,
                 static_cast<int32_t>(r->analysis.IgnoredBoosts().size())};
  for (const findrect::Boost& b : r->analysis.IgnoredBoosts())
    r->ignoredBoosts.insert(r->ignoredBoosts.end(), {double(b.rect.x), double(b.rect.y), double(b.rect.width),
                                                     double(b.rect.height), b.weight});
  return r;
}

EMSCRIPTEN_KEEPALIVE int32_t fr_status_code(const Result* r) { return static_cast<int32_t>(r->status.code()); }
EMSCRIPTEN_KEEPALIVE const char* fr_status_message(const Result* r) { return r->status.message().c_str(); }

// The crops for count ratios, each given as its UTF-8 text (pointer and
// length, so that no character of it is taken as a separator) and parsed by
// the library; a bad one sets the status and leaves no crops.
EMSCRIPTEN_KEEPALIVE void fr_find_crops(Result* r, const char* const* texts, const int32_t* lengths, int32_t count) {
  std::vector<findrect::AspectRatio> ratios;
  for (int32_t i = 0; i < count && r->status.ok(); ++i) {
    findrect::AspectRatio ratio;
    r->status = findrect::ParseAspectRatio(std::string_view(texts[i], static_cast<size_t>(lengths[i])), &ratio);
    ratios.push_back(ratio);
  }
  r->crops.clear();
  if (r->status.ok()) r->status = r->analysis.FindCrops(ratios, &r->crops);
  if (!r->status.ok()) r->crops.clear();
  r->cropValues.clear();
  r->cropAspects.clear();
  for (const findrect::Crop& c : r->crops) {
    r->cropValues.insert(r->cropValues.end(), {c.aspect.width, c.aspect.height, c.rect.x, c.rect.y, c.rect.width,
                                               c.rect.height, c.kept ? 1 : 0});
    r->cropAspects.push_back(findrect::FormatAspectRatio(c.aspect));
  }
}

EMSCRIPTEN_KEEPALIVE int32_t fr_crop_count(const Result* r) { return static_cast<int32_t>(r->crops.size()); }
EMSCRIPTEN_KEEPALIVE const int32_t* fr_crop(const Result* r, int32_t i) { return r->cropValues.data() + 7 * i; }
EMSCRIPTEN_KEEPALIVE const char* fr_crop_aspect(const Result* r, int32_t i) { return r->cropAspects[i].c_str(); }

// width, height, shift, step, working width, working height, regions, focus
// x, focus y, ignored boosts.
EMSCRIPTEN_KEEPALIVE const int32_t* fr_geometry(const Result* r) { return r->geometry.data(); }
EMSCRIPTEN_KEEPALIVE const char* fr_model(const Result* r) { return findrect::AnalysisModelName(r->analysis.Model()); }
EMSCRIPTEN_KEEPALIVE const double* fr_ignored_boosts(const Result* r) { return r->ignoredBoosts.data(); }
EMSCRIPTEN_KEEPALIVE const uint8_t* fr_fused(const Result* r) { return r->analysis.FusedMap().data(); }
EMSCRIPTEN_KEEPALIVE int32_t fr_fused_size(const Result* r) {
  return static_cast<int32_t>(r->analysis.FusedMap().size());
}
EMSCRIPTEN_KEEPALIVE const uint8_t* fr_planes(const Result* r) { return r->analysis.Planes().data(); }
EMSCRIPTEN_KEEPALIVE int32_t fr_planes_size(const Result* r) {
  return static_cast<int32_t>(r->analysis.Planes().size());
}
EMSCRIPTEN_KEEPALIVE const int32_t* fr_labels(const Result* r) { return r->analysis.SegmentLabels().data(); }
EMSCRIPTEN_KEEPALIVE int32_t fr_labels_size(const Result* r) {
  return static_cast<int32_t>(r->analysis.SegmentLabels().size());
}
EMSCRIPTEN_KEEPALIVE void fr_release(Result* r) { delete r; }

EMSCRIPTEN_KEEPALIVE const char* fr_version() { return FINDRECT_VERSION_STRING; }

}  // extern "C"
