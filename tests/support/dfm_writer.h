#pragma once
// Writes Delphi form streams ("TPF0") value by value, also with the value
// codes that no text-form converter writes (single, currency, date, UTF-8
// and 16-bit strings chosen freely, collection order values) and with
// deliberate damage (unknown codes, missing end bytes).

#include <cstdint>
#include <string_view>
#include <vector>

#include "support/bytes.h"

namespace torvane::test {

class DfmWriter {
 public:
  // Starts with "TPF0" unless told otherwise.
  explicit DfmWriter(bool signature = true);

  // An object header: optional prefix byte (0xF0 | flags), class, name. With
  // a child position the prefix gets bit 1 and the position follows as an
  // 8-bit integer value.
  DfmWriter& object(std::string_view class_name, std::string_view name, bool inherited = false,
                    int child_position = -1);
  // A byte-length name: a property name, or the 0 that ends properties,
  // children, lists, sets and collection items when empty.
  DfmWriter& name(std::string_view text);
  // The 0 byte that ends a property list, a child list, a list or a
  // collection.
  DfmWriter& end();

  DfmWriter& int8(std::int8_t v);
  DfmWriter& int16(std::int16_t v);
  DfmWriter& int32(std::int32_t v);
  DfmWriter& int64(std::int64_t v);
  DfmWriter& extended(std::uint64_t mantissa, std::uint16_t sign_exponent);
  DfmWriter& single(float v);
  DfmWriter& currency(std::int64_t ten_thousandths);
  DfmWriter& date(double v);
  DfmWriter& string(std::string_view latin1);           // code 6
  DfmWriter& long_string(std::string_view latin1);      // code 12
  DfmWriter& utf8_string(std::string_view bytes);       // code 20
  DfmWriter& wide_string(const std::vector<std::uint16_t>& units);  // code 18
  DfmWriter& ident(std::string_view text);
  DfmWriter& boolean(bool v);
  DfmWriter& binary(std::string_view bytes);
  DfmWriter& set(const std::vector<std::string_view>& names);
  DfmWriter& nil();
  DfmWriter& null();
  DfmWriter& list();        // code 1; end() closes it
  DfmWriter& collection();  // code 14; end() closes it
  // A collection item: an optional order value written with `order_code`
  // (2, 3 or 4), then the byte 1; properties follow, end() closes it.
  DfmWriter& item(int order_code = 0, std::int32_t order = 0);
  // Any byte, for codes that do not exist and damaged streams.
  DfmWriter& byte(std::uint8_t v);
  DfmWriter& u32(std::uint32_t v);

  const std::vector<std::uint8_t>& bytes() const { return out_.bytes(); }

 private:
  ByteWriter out_;
};

}  // namespace torvane::test
