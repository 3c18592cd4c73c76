// SPDX-License-Identifier: Apache-2.0
#include "findrect/hints.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>

#include "api/hints_check.h"

namespace findrect {
namespace {

// Checks the caller's hints and fits them to one picture. CheckHints needs no picture: it tests
// sides and weights and stops at the first bad entry. PlaceHints runs it first, so Clip and the
// weight scaling see only sides of at least 1 and finite positive weights. Boosts end up on the
// working grid, while keep rectangles stay in picture pixels. The messages name an entry by its
// zero-based index within its own list.
std::string Describe(const char* kind, size_t index, const CropRect& r) {
  return std::string(kind) + " " + std::to_string(index) + " (" + std::to_string(r.x) + "," +
         std::to_string(r.y) + "," + std::to_string(r.width) + "," + std::to_string(r.height) + ")";
}

// A stream shows a weight such as -1e-09 as it is, where std::to_string would print -0.000000.
std::string Number(double value) {
  std::ostringstream out;
  out << value;
  return out.str();
}

Status CheckSides(const char* kind, size_t index, const CropRect& r) {
  if (r.width >= 1 && r.height >= 1) return Status::Ok();
  return Status(StatusCode::kInvalidArgument, Describe(kind, index, r) + ": width and height must be at least 1");
}

// The part of r inside the picture; false when nothing is. 64-bit so that
// x + width cannot wrap.
bool Clip(const CropRect& r, int32_t width, int32_t height, CropRect* clipped) {
  // For (-10,5,30,20) in a 100x20 picture the edges become left 0, top 5, right 20, bottom 20,
  // which gives (0,5,20,15).
  const int64_t left = std::max<int64_t>(r.x, 0);
  const int64_t top = std::max<int64_t>(r.y, 0);
  const int64_t right = std::min<int64_t>(static_cast<int64_t>(r.x) + r.width, width);
  const int64_t bottom = std::min<int64_t>(static_cast<int64_t>(r.y) + r.height, height);
  // Equal edges count as outside: a rectangle starting at x == width shares no pixel with the
  // picture.
  if (left >= right || top >= bottom) return false;
  *clipped = CropRect{static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right - left),
                      static_cast<int32_t>(bottom - top)};
  return true;
}

}  // namespace

Status CheckHints(const Hints& hints) {
  // Counted first: a caller over the cap learns it before anything else.
  if (hints.boosts.size() > MaxBoosts) {
    return Status(StatusCode::kInvalidArgument, std::to_string(hints.boosts.size()) + " boosts: at most " +
                                                    std::to_string(MaxBoosts) + " are allowed");
  }
  if (hints.keep.size() > MaxKeepRects) {
    return Status(StatusCode::kInvalidArgument, std::to_string(hints.keep.size()) +
                                                    " keep rectangles: at most " + std::to_string(MaxKeepRects) +
                                                    " are allowed");
  }
  for (size_t i = 0; i < hints.boosts.size(); ++i) {
    const Boost& b = hints.boosts[i];
    Status status = CheckSides("boost", i, b.rect);
    if (!status.ok()) return status;
    if (!std::isfinite(b.weight) || b.weight <= 0.0) {
      return Status(StatusCode::kInvalidArgument,
                    Describe("boost", i, b.rect) + ": weight must be finite and above 0, got " + Number(b.weight));
    }
  }
  for (size_t i = 0; i < hints.keep.size(); ++i) {
    Status status = CheckSides("keep", i, hints.keep[i]);
    if (!status.ok()) return status;
  }
  return Status::Ok();
}

// Results gather in a local, so a refusal leaves *placed untouched.
Status PlaceHints(const Hints& hints, int32_t width, int32_t height, const WorkingGeometry& geometry,
                  PlacedHints* placed) {
  Status status = CheckHints(hints);
  if (!status.ok()) return status;
  PlacedHints out;
  // The prior is stretched to 255 at its largest, so a common factor in the
  // weights changes nothing but keeps large ones from overflowing the sums;
  // weights of 1 stay exactly 1.
  double largestWeight = 1.0;
  // Weights 4 and 2 become 1 and 0.5, while a lone 0.5 stays 0.5. Boosts outside the picture count
  // towards the largest too.
  for (const Boost& b : hints.boosts) largestWeight = std::max(largestWeight, b.weight);
  const int32_t k = geometry.shift;
  for (const Boost& b : hints.boosts) {
    CropRect r{};
    if (!Clip(b.rect, width, height, &r)) {
      // Kept unclipped and with its original weight, so the caller can recognise it.
      out.ignoredBoosts.push_back(b);
      continue;
    }
    // The same shift as the picture; a boost never shrinks to nothing.
    out.workingBoosts.push_back(Boost{CropRect{r.x >> k, r.y >> k, std::max(r.width >> k, 1),
                                               std::max(r.height >> k, 1)},
                                      b.weight / largestWeight});
  }
  for (size_t i = 0; i < hints.keep.size(); ++i) {
    CropRect r{};
    if (!Clip(hints.keep[i], width, height, &r)) {
      return Status(StatusCode::kInvalidArgument, Describe("keep", i, hints.keep[i]) +
                                                      ": lies wholly outside the " + std::to_string(width) +
                                                      "x" + std::to_string(height) + " picture");
    }
    out.keep.push_back(r);
  }
  *placed = std::move(out);
  return Status::Ok();
}

}  // namespace findrect
