// A small writer of one JSON document: objects, arrays, texts, numbers and
// truth values, with commas put where they belong. Texts are UTF-8; a byte
// that is no part of valid UTF-8 is written as the four characters \xNN (a
// backslash, x and two upper-case hex digits), so nothing is lost and the
// document stays valid.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vuk {

// Appends text as a JSON string, quotes included.
void appendJsonString(std::string& out, std::string_view text);
// Appends the escape of a byte that does not decode: \xNN.
void appendByteEscape(std::string& out, uint8_t byte);

class JsonWriter {
 public:
  void beginObject();
  void endObject();
  void beginArray();
  void endArray();
  // The name of the next member of the object being written.
  JsonWriter& key(std::string_view name);
  void text(std::string_view value);
  void number(uint64_t value);
  void number(int64_t value);
  void number(uint32_t value) { number(static_cast<uint64_t>(value)); }
  void number(int32_t value) { number(static_cast<int64_t>(value)); }
  // Degrees and the like: as many digits as tell the value exactly.
  void number(double value);
  void boolean(bool value);
  void null();

  // The document, one line.
  const std::string& document() const { return out_; }

 private:
  void beforeValue();
  std::string out_;
  std::vector<bool> firstInLevel_;  // no member or element written yet
  bool afterKey_ = false;
};

}  // namespace vuk
