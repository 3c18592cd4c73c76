// SPDX-License-Identifier: Apache-2.0
#include "heif_coded_size.h"

#include <algorithm>
#include <vector>

namespace findrect {
namespace imageio {
namespace {

// A span of bytes read big-endian; a read past its end gives 0 and marks it
// bad, so that callers check once at the end.
struct Bytes {
  const uint8_t* data = nullptr;
  size_t size = 0;
  size_t at = 0;
  bool bad = false;

  bool Has(size_t n) const { return !bad && n <= size && at <= size - n; }
  uint64_t Read(size_t n) {
    if (!Has(n)) {
      bad = true;
      return 0;
    }
    uint64_t v = 0;
    for (size_t i = 0; i < n; ++i) v = v << 8 | data[at + i];
    at += n;
    return v;
  }
  void Skip(size_t n) {
    if (!Has(n)) {
      bad = true;
      return;
    }
    at += n;
  }
  Bytes Sub(size_t from, size_t n) const {
    Bytes b;
    if (from <= size && n <= size - from) {
      b.data = data + from;
      b.size = n;
    } else {
      b.bad = true;
    }
    return b;
  }
};

// Bits of a coded header, most significant first.
struct Bits {
  const uint8_t* data;
  size_t size;
  size_t bit = 0;
  bool bad = false;

  uint32_t Read(int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) {
      if (bit >= size * 8) {
        bad = true;
        return 0;
      }
      v = v << 1 | static_cast<uint32_t>((data[bit / 8] >> (7 - bit % 8)) & 1);
      ++bit;
    }
    return v;
  }
  void Skip(size_t n) {
    if (n > size * 8 - std::min(bit, size * 8)) bad = true;
    bit += n;
  }
  // An exp-Golomb number (HEVC's ue(v)).
  uint32_t Golomb() {
    int zeros = 0;
    while (!bad && Read(1) == 0) {
      if (++zeros > 31) bad = true;
    }
    if (bad) return 0;
    return static_cast<uint32_t>((uint64_t{1} << zeros) - 1 + Read(zeros));
  }
};

struct Box {
  uint32_t type = 0;
  Bytes body;  // after the header
};

constexpr uint32_t Tag(const char (&t)[5]) {
  return uint32_t(uint8_t(t[0])) << 24 | uint32_t(uint8_t(t[1])) << 16 | uint32_t(uint8_t(t[2])) << 8 |
         uint32_t(uint8_t(t[3]));
}

// The boxes one after another in span; false at the first that does not
// fit, or, when lenient, the boxes up to it (libheif reads a file with
// bytes after its last box, so this reader must too).
bool Children(Bytes span, std::vector<Box>* out, bool lenient = false) {
  out->clear();
  while (span.at < span.size) {
    const size_t start = span.at;
    uint64_t length = span.Read(4);
    const uint32_t type = static_cast<uint32_t>(span.Read(4));
    if (length == 1) length = span.Read(8);
    if (length == 0) length = span.size - start;
    const size_t header = span.at - start;
    if (span.bad || length < header || length > span.size - start) return lenient;
    out->push_back(Box{type, span.Sub(span.at, static_cast<size_t>(length - header))});
    span.at = start + static_cast<size_t>(length);
  }
  return true;
}

const Box* Find(const std::vector<Box>& boxes, uint32_t type) {
  for (const Box& b : boxes) {
    if (b.type == type) return &b;
  }
  return nullptr;
}

// HEVC: the luma size of the sequence parameter set in an hvcC box.
CodedSize HevcSize(Bytes hvcc) {
  hvcc.Skip(22);
  const uint64_t arrays = hvcc.Read(1);
  for (uint64_t a = 0; a < arrays && !hvcc.bad; ++a) {
    const uint64_t nalType = hvcc.Read(1) & 0x3F;
    const uint64_t count = hvcc.Read(2);
    for (uint64_t n = 0; n < count && !hvcc.bad; ++n) {
      const size_t length = static_cast<size_t>(hvcc.Read(2));
      if (!hvcc.Has(length)) return {};
      const uint8_t* nal = hvcc.data + hvcc.at;
      hvcc.Skip(length);
      if (nalType != 33 || length < 3) continue;
      // The payload without its emulation-prevention bytes (00 00 03).
      std::vector<uint8_t> rbsp;
      for (size_t i = 2; i < length && rbsp.size() < 64; ++i) {
        if (i >= 4 && nal[i] == 3 && nal[i - 1] == 0 && nal[i - 2] == 0) continue;
        rbsp.push_back(nal[i]);
      }
      Bits b{rbsp.data(), rbsp.size()};
      b.Skip(4);  // sps_video_parameter_set_id
      const uint32_t subLayers = b.Read(3);
      b.Skip(1);
      b.Skip(96);  // the general profile, tier and level
      uint32_t profiles = 0, levels = 0;
      for (uint32_t i = 0; i < subLayers; ++i) {
        profiles += b.Read(1);
        levels += b.Read(1);
      }
      if (subLayers > 0) b.Skip(2 * (8 - subLayers));
      b.Skip(88 * size_t{profiles} + 8 * size_t{levels});
      b.Golomb();  // sps_seq_parameter_set_id
      if (b.Golomb() == 3) b.Skip(1);  // chroma_format_idc 3: separate_colour_plane_flag
      const uint32_t width = b.Golomb();
      const uint32_t height = b.Golomb();
      if (b.bad) return {};
      return {width, height};
    }
  }
  return {};
}

// AV1: the largest frame size of a sequence header OBU among obus.
CodedSize Av1Size(Bytes obus) {
  while (obus.at < obus.size && !obus.bad) {
    const uint64_t header = obus.Read(1);
    const uint32_t type = (header >> 3) & 0xF;
    if (header & 0x04) obus.Skip(1);  // extension
    size_t length = obus.size - std::min(obus.at, obus.size);
    if (header & 0x02) {
      uint64_t value = 0;
      for (int i = 0; i < 8; ++i) {
        const uint64_t byte = obus.Read(1);
        value |= (byte & 0x7F) << (7 * i);
        if (!(byte & 0x80)) break;
      }
      if (value > length) return {};
      length = static_cast<size_t>(value);
    }
    if (obus.bad || !obus.Has(length)) return {};
    const Bytes payload = obus.Sub(obus.at, length);
    obus.Skip(length);
    if (type != 1) continue;
    Bits b{payload.data, payload.size};
    b.Skip(4);  // seq_profile, still_picture
    if (b.Read(1)) {  // reduced_still_picture_header
      b.Skip(5);
    } else {
      bool decoderModel = false;
      uint32_t delayBits = 0;
      if (b.Read(1)) {  // timing_info_present_flag
        b.Skip(64);
        if (b.Read(1)) {  // equal_picture_interval: uvlc
          int zeros = 0;
          while (!b.bad && b.Read(1) == 0) {
            if (++zeros > 31) return {};
          }
          b.Skip(static_cast<size_t>(zeros));
        }
        decoderModel = b.Read(1) != 0;
        if (decoderModel) {
          delayBits = b.Read(5) + 1;
          b.Skip(32 + 5 + 5);
        }
      }
      const bool displayDelay = b.Read(1) != 0;
      const uint32_t points = b.Read(5) + 1;
      for (uint32_t i = 0; i < points && !b.bad; ++i) {
        b.Skip(12);
        if (b.Read(5) > 7) b.Skip(1);
        if (decoderModel && b.Read(1)) b.Skip(2 * size_t{delayBits} + 1);
        if (displayDelay && b.Read(1)) b.Skip(4);
      }
    }
    const int widthBits = static_cast<int>(b.Read(4)) + 1;
    const int heightBits = static_cast<int>(b.Read(4)) + 1;
    const uint32_t width = b.Read(widthBits) + 1;
    const uint32_t height = b.Read(heightBits) + 1;
    if (b.bad) return {};
    return {width, height};
  }
  return {};
}

// One item's properties and where its data lies.
struct Item {
  uint32_t id = 0;
  uint32_t type = 0;
  std::vector<uint32_t> properties;  // indexes into ipco, from 1
  Bytes data;                        // its first extent
};

struct Meta {
  std::vector<Item> items;
  std::vector<Box> properties;
  std::vector<uint32_t> tiles;  // the primary item's dimg references
  uint32_t primary = 0;

  // items sorted by id (see Sort), so that a grid of thousands of tiles is
  // looked up in time.
  Item* ItemOf(uint32_t id) {
    auto it = std::lower_bound(items.begin(), items.end(), id, [](const Item& i, uint32_t v) { return i.id < v; });
    return it != items.end() && it->id == id ? &*it : nullptr;
  }
  void Sort() {
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.id < b.id; });
  }
  const Box* Property(const Item& item, uint32_t type) const {
    for (uint32_t index : item.properties) {
      if (index >= 1 && index <= properties.size() && properties[index - 1].type == type) {
        return &properties[index - 1];
      }
    }
    return nullptr;
  }
};

bool ReadItems(const Box& iinf, Meta* meta) {
  Bytes b = iinf.body;
  const uint64_t version = b.Read(1);
  b.Skip(3);
  b.Skip(version == 0 ? 2 : 4);  // entry count: the boxes say it again
  std::vector<Box> entries;
  if (b.bad || !Children(b.Sub(b.at, b.size - b.at), &entries)) return false;
  for (const Box& e : entries) {
    if (e.type != Tag("infe")) continue;
    Bytes f = e.body;
    const uint64_t v = f.Read(1);
    f.Skip(3);
    if (v < 2) continue;  // no item type
    Item item;
    item.id = static_cast<uint32_t>(f.Read(v == 2 ? 2 : 4));
    f.Skip(2);
    item.type = static_cast<uint32_t>(f.Read(4));
    if (f.bad) return false;
    meta->items.push_back(item);
  }
  return true;
}

bool ReadLocations(const Box& iloc, const Bytes& file, const Box* idat, Meta* meta) {
  Bytes b = iloc.body;
  const uint64_t version = b.Read(1);
  b.Skip(3);
  const uint64_t sizes = b.Read(1), more = b.Read(1);
  const size_t offsetSize = sizes >> 4, lengthSize = sizes & 0xF, baseSize = more >> 4;
  const size_t indexSize = version >= 1 ? (more & 0xF) : 0;
  const uint64_t count = b.Read(version < 2 ? 2 : 4);
  for (uint64_t i = 0; i < count && !b.bad; ++i) {
    const uint32_t id = static_cast<uint32_t>(b.Read(version < 2 ? 2 : 4));
    const uint64_t method = version >= 1 ? b.Read(2) & 0xF : 0;
    b.Skip(2);  // data_reference_index
    const uint64_t base = b.Read(baseSize);
    const uint64_t extents = b.Read(2);
    for (uint64_t e = 0; e < extents && !b.bad; ++e) {
      b.Skip(indexSize);
      const uint64_t offset = b.Read(offsetSize), length = b.Read(lengthSize);
      Item* item = meta->ItemOf(id);
      if (e != 0 || item == nullptr) continue;
      const Bytes& source = method == 1 && idat != nullptr ? idat->body : file;
      const uint64_t from = base + offset;
      if (method > 1 || from > source.size) continue;
      const uint64_t n = length == 0 ? source.size - from : std::min<uint64_t>(length, source.size - from);
      item->data = source.Sub(static_cast<size_t>(from), static_cast<size_t>(n));
    }
  }
  return !b.bad;
}

bool ReadAssociations(const Box& ipma, Meta* meta) {
  Bytes b = ipma.body;
  const uint64_t version = b.Read(1);
  const uint64_t flags = b.Read(3);
  const uint64_t count = b.Read(4);
  for (uint64_t i = 0; i < count && !b.bad; ++i) {
    const uint32_t id = static_cast<uint32_t>(b.Read(version < 1 ? 2 : 4));
    const uint64_t n = b.Read(1);
    Item* item = meta->ItemOf(id);
    for (uint64_t a = 0; a < n && !b.bad; ++a) {
      const uint64_t entry = b.Read(flags & 1 ? 2 : 1);
      if (item != nullptr) item->properties.push_back(static_cast<uint32_t>(entry & (flags & 1 ? 0x7FFF : 0x7F)));
    }
  }
  return !b.bad;
}

bool ReadReferences(const Box& iref, Meta* meta) {
  Bytes b = iref.body;
  const uint64_t version = b.Read(1);
  b.Skip(3);
  std::vector<Box> refs;
  if (b.bad || !Children(b.Sub(b.at, b.size - b.at), &refs)) return false;
  const size_t idSize = version == 0 ? 2 : 4;
  for (const Box& r : refs) {
    Bytes f = r.body;
    const uint32_t from = static_cast<uint32_t>(f.Read(idSize));
    const uint64_t count = f.Read(2);
    if (r.type != Tag("dimg") || from != meta->primary) continue;
    for (uint64_t i = 0; i < count && !f.bad; ++i) meta->tiles.push_back(static_cast<uint32_t>(f.Read(idSize)));
    if (f.bad) return false;
  }
  return true;
}

// The coded size of a coded (not derived) item.
CodedSize ItemSize(const Meta& meta, const Item& item) {
  if (item.type == Tag("hvc1")) {
    const Box* hvcc = meta.Property(item, Tag("hvcC"));
    return hvcc != nullptr ? HevcSize(hvcc->body) : CodedSize{};
  }
  if (item.type == Tag("av01")) {
    const Box* av1c = meta.Property(item, Tag("av1C"));
    CodedSize size;
    if (av1c != nullptr && av1c->body.size > 4) size = Av1Size(av1c->body.Sub(4, av1c->body.size - 4));
    return size.known() ? size : Av1Size(item.data);
  }
  return {};
}

CodedSize IspeOf(const Meta& meta, const Item& item) {
  const Box* ispe = meta.Property(item, Tag("ispe"));
  if (ispe == nullptr) return {};
  Bytes b = ispe->body;
  b.Skip(4);
  const uint32_t width = static_cast<uint32_t>(b.Read(4));
  const uint32_t height = static_cast<uint32_t>(b.Read(4));
  return b.bad ? CodedSize{} : CodedSize{width, height};
}

}  // namespace

bool ReadHeifCodedSizes(const uint8_t* data, size_t size, HeifCodedSizes* out) {
  *out = HeifCodedSizes{};
  Bytes file{data, size};
  std::vector<Box> top, children, properties;
  if (!Children(file, &top, true)) return false;
  const Box* metaBox = Find(top, Tag("meta"));
  if (metaBox == nullptr || metaBox->body.size < 4) return false;
  if (!Children(metaBox->body.Sub(4, metaBox->body.size - 4), &children)) return false;
  const Box* pitm = Find(children, Tag("pitm"));
  const Box* iinf = Find(children, Tag("iinf"));
  const Box* iprp = Find(children, Tag("iprp"));
  if (pitm == nullptr || iinf == nullptr || iprp == nullptr) return false;
  Meta meta;
  Bytes p = pitm->body;
  const uint64_t version = p.Read(1);
  p.Skip(3);
  meta.primary = static_cast<uint32_t>(p.Read(version == 0 ? 2 : 4));
  if (p.bad || !ReadItems(*iinf, &meta)) return false;
  meta.Sort();
  const Box* iloc = Find(children, Tag("iloc"));
  if (iloc != nullptr && !ReadLocations(*iloc, file, Find(children, Tag("idat")), &meta)) return false;
  if (!Children(iprp->body, &properties)) return false;
  const Box* ipco = Find(properties, Tag("ipco"));
  if (ipco == nullptr || !Children(ipco->body, &meta.properties)) return false;
  for (const Box& b : properties) {
    if (b.type == Tag("ipma") && !ReadAssociations(b, &meta)) return false;
  }
  const Box* iref = Find(children, Tag("iref"));
  if (iref != nullptr && !ReadReferences(*iref, &meta)) return false;

  const Item* primary = meta.ItemOf(meta.primary);
  if (primary == nullptr) return false;
  out->declared = IspeOf(meta, *primary);
  if (primary->type != Tag("grid")) {
    out->coded = ItemSize(meta, *primary);
    out->av1 = primary->type == Tag("av01");
    out->codec = out->av1 || primary->type == Tag("hvc1");
    return true;
  }
  out->grid = true;
  Bytes g = primary->data;
  g.Skip(1);
  const uint64_t flags = g.Read(1);
  out->rows = static_cast<uint32_t>(g.Read(1)) + 1;
  out->columns = static_cast<uint32_t>(g.Read(1)) + 1;
  const size_t field = flags & 1 ? 4 : 2;
  out->canvas.width = static_cast<uint32_t>(g.Read(field));
  out->canvas.height = static_cast<uint32_t>(g.Read(field));
  if (g.bad) out->canvas = CodedSize{};
  // The largest tile; one unknown leaves the tiles' size unknown. Each
  // distinct tile once: a grid may name one tile thousands of times.
  out->tiles = meta.tiles.size();
  std::vector<uint32_t> distinct = meta.tiles;
  std::sort(distinct.begin(), distinct.end());
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  if (distinct.empty()) return true;
  const Item* first = meta.ItemOf(meta.tiles[0]);
  out->av1 = first != nullptr && first->type == Tag("av01");
  out->codec = true;
  for (uint32_t id : distinct) {
    const Item* tile = meta.ItemOf(id);
    if (tile == nullptr || (tile->type != Tag("hvc1") && tile->type != Tag("av01"))) out->codec = false;
  }
  for (uint32_t id : distinct) {
    const Item* tile = meta.ItemOf(id);
    const CodedSize s = tile != nullptr ? ItemSize(meta, *tile) : CodedSize{};
    if (!s.known()) {
      out->coded = CodedSize{};
      break;
    }
    out->coded.width = std::max(out->coded.width, s.width);
    out->coded.height = std::max(out->coded.height, s.height);
  }
  return true;
}

}  // namespace imageio
}  // namespace findrect
