/*
 * Builds the records of an MPS subfile one behind the other in a single byte vector. Most add
 * methods collect a payload and put the letter and a 16-bit length before it; addCopy takes a
 * record as it stands, so its bytes must bring their own header. removeDuplicates compacts the
 * vector in place and compares only what is there, so it belongs after the last addition.
 * renumberMapRecord changes a single 'L' record in the caller's buffer.
 */
#include "writer/mps_records.h"

#include <algorithm>
#include <cstring>

#include "img/mps_layout.h"
#include "io/bytes.h"

namespace vuk {

namespace {

// Payload bytes of one record, collected before the record is appended.
class Payload {
 public:
  Payload& u16(uint32_t v) {
    uint8_t b[2];
    writeU16(b, static_cast<uint16_t>(v));
    bytes_.insert(bytes_.end(), b, b + 2);
    return *this;
  }
  Payload& u32(uint32_t v) {
    uint8_t b[4];
    writeU32(b, v);
    bytes_.insert(bytes_.end(), b, b + 4);
    return *this;
  }
  // The bytes and a zero behind them.
  Payload& text(std::span<const uint8_t> data) {
    bytes_.insert(bytes_.end(), data.begin(), data.end());
    bytes_.push_back(0);
    return *this;
  }
  Payload& text(std::string_view s) {
    return text(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(s.data()), s.size()));
  }
  Payload& zero() {
    bytes_.push_back(0);
    return *this;
  }
  std::span<const uint8_t> bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace

// The result is a view into the caller's characters, so these must outlive its use.
std::string_view mpsName(std::string_view name) { return name.substr(0, std::min(name.size(), maxMpsNameLength)); }

template <typename Build>
bool MpsRecords::add(char letter, Build build) {
  const Payload built = build();
  const std::span<const uint8_t> payload = built.bytes();
  // The length counts the payload without this header, low byte first: 300 payload bytes give 44
  // and 1.
  const uint8_t head[mpsRecordHeaderLength] = {static_cast<uint8_t>(letter), static_cast<uint8_t>(payload.size()),
                                               static_cast<uint8_t>(payload.size() >> 8)};
  bytes_.insert(bytes_.end(), head, head + mpsRecordHeaderLength);
  bytes_.insert(bytes_.end(), payload.begin(), payload.end());
  return true;
}

bool MpsRecords::addMapset(std::string_view name) {
  return add('V', [&] { return Payload().text(mpsName(name)).zero(); });
}

bool MpsRecords::addProductPair(const ProductIds& ids) {
  return add('P', [&] { return Payload().u16(ids.productId).u16(ids.familyId).u16(0).u16(0).u16(0); });
}

bool MpsRecords::addProduct(const ProductIds& ids, std::string_view name) {
  return add('F', [&] { return Payload().u16(ids.productId).u16(ids.familyId).text(mpsName(name)); });
}

bool MpsRecords::addMap(const MapRecord& record) {
  const std::string_view mapset = mpsName(record.mapsetName);
  // The map number stands twice: before the texts at a fixed place, and 8 bytes before the end,
  // where it is found whatever the length of the texts. renumberMapRecord relies on both places.
  // With three empty texts the payload is 19 bytes.
  return add('L', [&] {
    return Payload()
        .u16(record.ids.productId)
        .u16(record.ids.familyId)
        .u32(record.mapNumber)
        .text(mapset)
        .text(record.description)
        .text(mapset)
        .u32(record.mapNumber)
        .u32(0);
  });
}

bool MpsRecords::addCopy(std::span<const uint8_t> record) {
  bytes_.insert(bytes_.end(), record.begin(), record.end());
  return true;
}

// Products are compared by family and product alone, so of two 'F' records with the same IDs but
// different names the one added first stays.
bool MpsRecords::removeDuplicates() {
  struct Product {
    size_t offset;
    uint32_t family;
    uint32_t product;
  };
  // A field of a short record reads as far as the record reaches.
  auto fieldAt = [](std::span<const uint8_t> record, size_t at) -> uint32_t {
    uint32_t v = 0;
    if (at < record.size()) v |= record[at];
    if (at + 1 < record.size()) v |= static_cast<uint32_t>(record[at + 1]) << 8;
    return v;
  };
  std::vector<Product> products[2];  // 'F', 'P'
  std::vector<std::span<const uint8_t>> maps;
  std::vector<uint8_t> removed;
  forEachMpsRecord(bytes_, [&](size_t at, uint8_t letter, std::span<const uint8_t> record) {
    if (letter == 'F' || letter == 'P')
      products[letter == 'F' ? 0 : 1].push_back({at, fieldAt(record, mps::familyId), fieldAt(record, mps::productId)});
    else if (letter == 'L')
      maps.push_back(record);
  });
  if (products[0].size() <= 1 && products[1].size() <= 1 && maps.size() <= 1) return true;
  // One flag per byte of the stream, set only at the offset where a removed record starts.
  removed.assign(bytes_.size(), 0);
  for (auto& list : products) {
    if (list.size() < 2) continue;
    // The sort must be stable: equal IDs then stay in stream order, and marking the later
    // neighbour keeps the earliest record.
    std::stable_sort(list.begin(), list.end(), [](const Product& a, const Product& b) {
      return a.family != b.family ? a.family < b.family : a.product < b.product;
    });
    for (size_t i = 1; i < list.size(); ++i)
      if (list[i].family == list[i - 1].family && list[i].product == list[i - 1].product) removed[list[i].offset] = 1;
  }
  // A map record equal to an earlier one byte for byte (the same map joined
  // from two inputs) is left out.
  auto before = [](std::span<const uint8_t> a, std::span<const uint8_t> b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end());
  };
  // Only the views are sorted, not the bytes, so each data pointer still gives the record's offset
  // in the stream.
  std::stable_sort(maps.begin(), maps.end(), before);
  for (size_t i = 1; i < maps.size(); ++i)
    if (std::equal(maps[i].begin(), maps[i].end(), maps[i - 1].begin(), maps[i - 1].end()))
      removed[static_cast<size_t>(maps[i].data() - bytes_.data())] = 1;
  // Removed records disappear, the others keep their order.
  size_t out = 0;
  size_t end = 0;  // behind the last whole record
  forEachMpsRecord(bytes_, [&](size_t at, uint8_t, std::span<const uint8_t> record) {
    // out never passes at, so a move overwrites only records already visited or the one being
    // moved.
    if (!removed[at]) {
      std::memmove(bytes_.data() + out, record.data(), record.size());
      out += record.size();
    }
    end = at + record.size();
  });
  // Bytes behind the last whole record stay behind the others.
  if (end < bytes_.size()) std::memmove(bytes_.data() + out, bytes_.data() + end, bytes_.size() - end);
  // With records of 10, 12 and 10 bytes, 2 bytes behind them and the third record removed, out is
  // 22, end is 32 and the new size is 24.
  bytes_.resize(out + (bytes_.size() - end));
  return true;
}

void renumberMapRecord(std::span<uint8_t> record, uint32_t newNumber) {
  // The shortest whole record has 22 bytes: 3 of header, 8 of IDs and number, 3 text ends and the
  // last 8. Anything shorter is left as it is.
  if (record.size() <= 21) return;
  const uint32_t old = readU32(record.data() + record.size() - 8);
  writeU32(record.data() + record.size() - 8, newNumber);
  // The front number changes only if it matched the one at the end; a record whose two numbers
  // differ keeps its front one.
  if (readU32(record.data() + mps::mapNumber) == old) writeU32(record.data() + mps::mapNumber, newNumber);
}

}  // namespace vuk
