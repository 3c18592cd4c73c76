// SPDX-License-Identifier: Apache-2.0
#include "tools/report_lines.h"

#include "findrect/imageio/stored_rect.h"

#include <cstdio>

namespace findrect {
namespace {

// Length of the valid UTF-8 sequence starting at s[i], or 0.
size_t Utf8Length(const std::string& s, size_t i) {
  // Bytes are compared as unsigned char; where char is signed, a byte such as 0xE2 would be
  // negative and pass the b < 0x80 test as ASCII.
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char b = byte(i);
  size_t len = 0;
  uint32_t cp = 0;
  if (b < 0x80) return 1;
  // The lead byte gives the length and the first payload bits. 0xC0 and 0xC1 could only start
  // overlong forms and 0xF5 upwards would pass U+10FFFF, so both fall through to 0, as does a
  // stray continuation byte.
  if (b >= 0xC2 && b <= 0xDF) { len = 2; cp = b & 0x1Fu; }
  else if (b >= 0xE0 && b <= 0xEF) { len = 3; cp = b & 0x0Fu; }
  else if (b >= 0xF0 && b <= 0xF4) { len = 4; cp = b & 0x07u; }
  else return 0;
  // A sequence cut off by the end of the text is invalid. The subtraction cannot wrap because the
  // caller keeps i below s.size().
  if (s.size() - i < len) return 0;
  for (size_t k = 1; k < len; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: E2 82 AC starts with cp 0x2, becomes 0x82, then
    // 0x20AC, the euro sign.
    cp = cp << 6 | (byte(i + k) & 0x3Fu);
  }
  // Overlong forms, surrogates and values past U+10FFFF are not valid.
  if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
      (cp >= 0xD800 && cp <= 0xDFFF)) {
    return 0;
  }
  return len;
}

}  // namespace

// Walks the text one UTF-8 sequence at a time: Utf8Length decides whether a position holds a bad
// byte, a longer sequence to copy whole, or one ASCII character that may need escaping.
std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const size_t len = Utf8Length(text, i);
    if (len == 0) {
      out += "\\ufffd";
      ++i;
      continue;
    }
    if (len > 1) {
      out.append(text, i, len);
      i += len;
      continue;
    }
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
    ++i;
  }
  out += '"';
  return out;
}

// Works byte by byte without checking UTF-8, so bytes from 0x80 up pass through unchanged. A
// backslash is not doubled, so the result is for reading and cannot be turned back into the
// original text.
std::string PrintableText(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c >= 0x20 && c != 0x7F) {
      out += ch;
      continue;
    }
    switch (c) {
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: {
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\x%02x", c);
        out += buf;
      }
    }
  }
  return out;
}

std::string HumanLine(const PictureResult& r) {
  int32_t w = r.width, h = r.height;
  if (r.storedCoordinates) imageio::StoredSize(r.orientation, r.width, r.height, &w, &h);
  std::string line = PrintableText(r.path) + "  " + std::to_string(w) + "x" + std::to_string(h) +
                     (r.storedCoordinates ? " stored" : "");
  const auto rect = [](const CropRect& c) {
    return " x=" + std::to_string(c.x) + " y=" + std::to_string(c.y) + " " + std::to_string(c.width) + "x" +
           std::to_string(c.height);
  };
  if (r.cropsAsked) {
    for (const Crop& c : r.crops) {
      line += "  " + FormatAspectRatio(c.aspect) + rect(c.rect);
      if (!c.kept) line += " (keep not met)";
    }
  }
  // Each thumbnail: the crop it shows and where it went.
  for (const ThumbnailRecord& t : r.thumbnails) {
    line += "  " + std::to_string(t.size.width) + "x" + std::to_string(t.size.height) + rect(t.crop) + " -> " +
            PrintableText(t.file);
    if (!t.Exact()) line += " (" + std::to_string(t.width) + "x" + std::to_string(t.height) + ", smaller than asked)";
  }
  return line + "  focus=" + std::to_string(r.focus.x) + "," + std::to_string(r.focus.y);
}

std::string LegendLine(const std::vector<AspectRatio>& aspects) {
  std::string line = "legend";
  for (size_t i = 0; i < aspects.size(); ++i) {
    // The colour goes by position in the list, so aspects must be in the same order as the borders
    // drawn.
    line += "  " + FormatAspectRatio(aspects[i]) + " " + DrawColourName(i);
  }
  return line;
}

// Path and reason are joined before escaping, so a line break in either one cannot split the
// message.
std::string ErrorLine(const PictureResult& r) { return PrintableText(r.path + ": " + r.error); }

namespace {

// Builds a JSON object of kind and path pairs. An empty path means that output was not written and
// its key is left out; with no paths at all the result is "{}".
std::string Outputs(const std::vector<std::pair<const char*, std::string>>& files) {
  std::string out = "{";
  for (const auto& [kind, path] : files) {
    if (path.empty()) continue;
    // A size above 1 means an entry already follows the opening brace, which stays right when
    // leading entries were skipped.
    if (out.size() > 1) out += ",";
    out += JsonString(kind) + ":" + JsonString(path);
  }
  return out + "}";
}

}  // namespace

std::string JsonLine(const PictureResult& r) {
  std::string line = "{\"file\":" + JsonString(r.path);
  if (r.decoded) {
    line += ",\"picture\":{\"width\":" + std::to_string(r.width) + ",\"height\":" + std::to_string(r.height) +
            ",\"orientation\":" + std::to_string(r.orientation) + "}";
  }
  if (!r.ok) return line + ",\"error\":" + JsonString(r.error) + "}";
  line += std::string(",\"coordinates\":") + (r.storedCoordinates ? "\"stored\"" : "\"upright\"");
  line += std::string(",\"model\":\"") + AnalysisModelName(r.model) + "\"";
  line += ",\"focus\":{\"x\":" + std::to_string(r.focus.x) + ",\"y\":" + std::to_string(r.focus.y) + "}";
  line += ",\"crops\":[";
  for (size_t i = 0; i < r.crops.size(); ++i) {
    const Crop& c = r.crops[i];
    if (i > 0) line += ",";
    line += "{\"aspect\":" + JsonString(FormatAspectRatio(c.aspect)) + ",\"x\":" + std::to_string(c.rect.x) +
            ",\"y\":" + std::to_string(c.rect.y) + ",\"width\":" + std::to_string(c.rect.width) +
            ",\"height\":" + std::to_string(c.rect.height) + ",\"kept\":" + (c.kept ? "true" : "false") +
            ",\"outputs\":" + Outputs({{"crop", i < r.written.crops.size() ? r.written.crops[i] : std::string()}}) +
            "}";
  }
  line += "]";
  if (!r.thumbnails.empty()) {
    line += ",\"thumbnails\":[";
    for (size_t i = 0; i < r.thumbnails.size(); ++i) {
      const ThumbnailRecord& t = r.thumbnails[i];
      if (i > 0) line += ",";
      line += "{\"size\":\"" + std::to_string(t.size.width) + "x" + std::to_string(t.size.height) +
              "\",\"crop\":{\"x\":" + std::to_string(t.crop.x) + ",\"y\":" + std::to_string(t.crop.y) +
              ",\"width\":" + std::to_string(t.crop.width) + ",\"height\":" + std::to_string(t.crop.height) +
              "},\"width\":" + std::to_string(t.width) + ",\"height\":" + std::to_string(t.height) +
              ",\"exact\":" + (t.Exact() ? "true" : "false") + ",\"enlarged\":" + (t.enlarged ? "true" : "false") +
              ",\"file\":" + JsonString(t.file) + "}";
    }
    line += "]";
  }
  line += ",\"outputs\":" +
          Outputs({{"draw", r.written.draw}, {"saliency", r.written.saliency}, {"segments", r.written.segments}});
  return line + "}";
}

}  // namespace findrect
