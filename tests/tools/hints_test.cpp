// SPDX-License-Identifier: Apache-2.0
// The hints manifest and the way back from upright to stored coordinates.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>

#include "findrect/imageio/exif_orientation.h"
#include "findrect/imageio/stored_rect.h"
#include "tools/hints_manifest.h"

namespace findrect {
namespace {

// Parses hints manifests held in string literals and looks pictures up in them, then checks that a
// rectangle of an upright picture is turned back into the right rectangle of the stored one.
// ParseHintsManifest splits the text into entries and warnings, and HintsForPicture picks an entry
// by file name or reports why it can't. The bad-line test relies on that split: a line without a
// usable name can only warn, the others wait as an error for their picture. The rectangle test
// stands apart and compares sets of pixel indices.
bool SameRect(const CropRect& a, const CropRect& b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

TEST(HintsManifestTest, ReadsBoostsWithWeightsAndKeepRectangles) {
  const HintsManifest m = ParseHintsManifest(
      "{\"file\":\"a.jpg\",\"boosts\":[{\"x\":10,\"y\":20,\"width\":80,\"height\":90,\"weight\":2.5},"
      "{\"x\":1,\"y\":2,\"width\":3,\"height\":4}],\"keep\":[{\"x\":5,\"y\":6,\"width\":7,\"height\":8}]}\n"
      "\n"
      "{\"file\":\"sub/b.png\"}\r\n",
      "h.jsonl");
  ASSERT_EQ(m.entries.size(), 2u);
  EXPECT_TRUE(m.warnings.empty());
  const Hints& a = m.entries[0].hints;
  ASSERT_EQ(a.boosts.size(), 2u);
  EXPECT_TRUE(SameRect(a.boosts[0].rect, CropRect{10, 20, 80, 90}));
  EXPECT_EQ(a.boosts[0].weight, 2.5);
  EXPECT_EQ(a.boosts[1].weight, 1.0);  // the default, today's behaviour
  ASSERT_EQ(a.keep.size(), 1u);
  EXPECT_TRUE(SameRect(a.keep[0], CropRect{5, 6, 7, 8}));
  EXPECT_EQ(m.entries[1].file, "sub/b.png");
  // The blank second line makes no entry but still counts, so messages point at the line an editor
  // shows; the closing \r does no harm either.
  EXPECT_EQ(m.entries[1].lineNumber, 3);
}

TEST(HintsManifestTest, BadLinesStayWithTheirOwnPicture) {
  struct Case {
    const char* line;
    const char* warning;  // expected in the warning when the line names no file
    const char* error;    // expected in the entry's error otherwise
  };
  const Case cases[] = {
      {"not json", "not valid JSON", nullptr},
      {"[1,2]", "no \"file\"", nullptr},
      {"{\"file\":7}", "no \"file\"", nullptr},
      {"{\"file\":\"\"}", "no \"file\"", nullptr},
      {"{\"file\":\"a.jpg\",\"boosts\":{}}", nullptr, "\"boosts\" must be an array"},
      {"{\"file\":\"a.jpg\",\"boosts\":[{\"x\":1,\"y\":2,\"width\":3}]}", nullptr, "boost 1: missing \"height\""},
      {"{\"file\":\"a.jpg\",\"boosts\":[{\"x\":1.5,\"y\":2,\"width\":3,\"height\":4}]}", nullptr,
       "\"x\" must be a whole number"},
      {"{\"file\":\"a.jpg\",\"boosts\":[{\"x\":1,\"y\":2,\"width\":3,\"height\":4,\"weight\":\"big\"}]}", nullptr,
       "\"weight\" must be a number"},
      {"{\"file\":\"a.jpg\",\"keep\":[{\"x\":1,\"y\":2,\"width\":3,\"height\":99999999999}]}", nullptr,
       "keep 1: \"height\" is out of range"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const HintsManifest m = ParseHintsManifest(std::string("{\"file\":\"ok.jpg\"}\n") + c.line + "\n", "h.jsonl");
    Hints hints;
    std::string error;
    EXPECT_TRUE(HintsForPicture(m, "ok.jpg", &hints, &error)) << error;  // the good line is untouched
    if (c.warning != nullptr) {
      ASSERT_EQ(m.warnings.size(), 1u);
      EXPECT_NE(m.warnings[0].find("h.jsonl:2: "), std::string::npos) << m.warnings[0];
      EXPECT_NE(m.warnings[0].find(c.warning), std::string::npos) << m.warnings[0];
    } else {
      // A line that names its file is not a warning: its fault surfaces here, when that picture is
      // looked up.
      EXPECT_FALSE(HintsForPicture(m, "a.jpg", &hints, &error));
      EXPECT_NE(error.find("h.jsonl:2: "), std::string::npos) << error;
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
  }
}

TEST(HintsManifestTest, MatchesThePathAsGivenBeforeTheBaseName) {
  const HintsManifest m = ParseHintsManifest(
      "{\"file\":\"x/a.jpg\",\"boosts\":[{\"x\":1,\"y\":1,\"width\":1,\"height\":1}]}\n"
      "{\"file\":\"photos/a.jpg\",\"boosts\":[{\"x\":2,\"y\":2,\"width\":2,\"height\":2}]}\n"
      "{\"file\":\"c.jpg\",\"boosts\":[{\"x\":3,\"y\":3,\"width\":3,\"height\":3}]}\n",
      "h.jsonl");
  Hints hints;
  std::string error;
  ASSERT_TRUE(HintsForPicture(m, "photos/a.jpg", &hints, &error)) << error;
  ASSERT_EQ(hints.boosts.size(), 1u);
  EXPECT_EQ(hints.boosts[0].rect.x, 2);
  ASSERT_TRUE(HintsForPicture(m, "deep/folder/c.jpg", &hints, &error)) << error;  // by base name
  ASSERT_EQ(hints.boosts.size(), 1u);
  EXPECT_EQ(hints.boosts[0].rect.x, 3);
  // hints still holds the boost of c.jpg from the lookup before, so the empty list below also
  // proves that a lookup clears old results.
  ASSERT_TRUE(HintsForPicture(m, "missing.jpg", &hints, &error));  // not in the manifest: no hints
  EXPECT_TRUE(hints.boosts.empty());
  EXPECT_FALSE(HintsForPicture(m, "other/a.jpg", &hints, &error));  // two base names match
  EXPECT_NE(error.find("lines 1 and 2"), std::string::npos) << error;
}

// Every stored pixel holds its own index; a rectangle of the upright picture
// must map to the stored rectangle that holds exactly the same pixels.
TEST(StoredRectTest, MapsBackToThePixelsOrientUprightMoved) {
  // The sides differ so that a swapped width and height can't go unnoticed.
  const int32_t storedW = 7, storedH = 4;
  for (int orientation = 1; orientation <= 8; ++orientation) {
    SCOPED_TRACE(orientation);
    imageio::PixelVector pixels(static_cast<size_t>(storedW * storedH));
    for (int32_t i = 0; i < storedW * storedH; ++i) pixels[static_cast<size_t>(i)] = static_cast<uint32_t>(i);
    // OrientUpright changes w and h in place; orientations 5 to 8 turn 7 x 4 into 4 x 7, so the
    // rectangles below must be built from the new values.
    int32_t w = storedW, h = storedH;
    imageio::OrientUpright(orientation, &w, &h, &pixels);
    int32_t sw = 0, sh = 0;
    imageio::StoredSize(orientation, w, h, &sw, &sh);
    EXPECT_EQ(sw, storedW);
    EXPECT_EQ(sh, storedH);
    // The last one touches the bottom right corner. For orientation 6 it is {3, 5, 1, 2} in the 4
    // x 7 picture and holds the indices 5 and 6, which are stored side by side as {5, 0, 2, 1}.
    const CropRect rects[] = {{0, 0, w, h}, {1, 0, 2, 3}, {0, 1, w, 1}, {w - 1, h - 2, 1, 2}};
    for (const CropRect& r : rects) {
      // Sets, because turning changes the order in which the same pixels are met.
      std::set<uint32_t> upright, stored;
      for (int32_t y = r.y; y < r.y + r.height; ++y) {
        for (int32_t x = r.x; x < r.x + r.width; ++x) upright.insert(pixels[static_cast<size_t>(y * w + x)]);
      }
      const CropRect s = imageio::StoredRect(orientation, w, h, r);
      // The bounds come first: an x of 7 in row 0 would give index 7, which is also pixel (0, 1),
      // so a rectangle past the edge could pass for another.
      ASSERT_GE(s.x, 0);
      ASSERT_GE(s.y, 0);
      ASSERT_LE(s.x + s.width, storedW);
      ASSERT_LE(s.y + s.height, storedH);
      for (int32_t y = s.y; y < s.y + s.height; ++y) {
        for (int32_t x = s.x; x < s.x + s.width; ++x) stored.insert(static_cast<uint32_t>(y * storedW + x));
      }
      EXPECT_EQ(upright, stored) << r.x << "," << r.y << "," << r.width << "," << r.height;
    }
  }
}

}  // namespace
}  // namespace findrect
