/*
 * Appends Delphi form stream values to a ByteWriter, each as a one-byte value code followed by its
 * payload, and every method returns the writer so calls chain. 64-bit values are split into a low
 * 32-bit word followed by a high one. Nothing checks the order of calls: callers open and close
 * objects, lists, sets and collections themselves with end(), which lets damaged streams be built
 * on purpose.
 */
#include "support/dfm_writer.h"

#include <bit>
#include <stdexcept>

namespace torvane::test {

DfmWriter::DfmWriter(bool signature) {
  if (signature) out_.raw("TPF0");
}

DfmWriter& DfmWriter::object(std::string_view class_name, std::string_view name_text, bool inherited,
                             int child_position) {
  // The prefix byte is written only when a flag is set: 0xF0 with bit 0 for inherited and bit 1
  // for a child position. So inherited at position 3 gives 0xF3, then the int8 value (2, 3).
  if (inherited || child_position >= 0) {
    out_.u8(static_cast<std::uint8_t>(0xF0 | (inherited ? 1 : 0) | (child_position >= 0 ? 2 : 0)));
    if (child_position >= 0) int8(static_cast<std::int8_t>(child_position));
  }
  return name(class_name).name(name_text);
}

DfmWriter& DfmWriter::name(std::string_view text) {
  // The length goes out as one byte, so longer text cannot be encoded; an empty name writes the
  // single 0 byte that ends a list.
  if (text.size() > 255) throw std::invalid_argument("short string too long");
  out_.u8(static_cast<std::uint8_t>(text.size())).raw(text);
  return *this;
}

DfmWriter& DfmWriter::end() { return byte(0); }
DfmWriter& DfmWriter::byte(std::uint8_t v) {
  out_.u8(v);
  return *this;
}
DfmWriter& DfmWriter::u32(std::uint32_t v) {
  out_.u32(v);
  return *this;
}

DfmWriter& DfmWriter::int8(std::int8_t v) { return byte(2).byte(static_cast<std::uint8_t>(v)); }
DfmWriter& DfmWriter::int16(std::int16_t v) {
  out_.u8(3).u16(static_cast<std::uint16_t>(v));
  return *this;
}
DfmWriter& DfmWriter::int32(std::int32_t v) { return byte(4).u32(static_cast<std::uint32_t>(v)); }
DfmWriter& DfmWriter::int64(std::int64_t v) {
  auto u = static_cast<std::uint64_t>(v);
  // Code 19, then the low and high halves: -1 gives two words of 0xFFFFFFFF.
  return byte(19).u32(static_cast<std::uint32_t>(u)).u32(static_cast<std::uint32_t>(u >> 32));
}
DfmWriter& DfmWriter::extended(std::uint64_t mantissa, std::uint16_t sign_exponent) {
  byte(5).u32(static_cast<std::uint32_t>(mantissa)).u32(static_cast<std::uint32_t>(mantissa >> 32));
  out_.u16(sign_exponent);
  return *this;
}
DfmWriter& DfmWriter::single(float v) {
  out_.u8(15).f32(v);
  return *this;
}
DfmWriter& DfmWriter::currency(std::int64_t ten_thousandths) {
  auto u = static_cast<std::uint64_t>(ten_thousandths);
  return byte(16).u32(static_cast<std::uint32_t>(u)).u32(static_cast<std::uint32_t>(u >> 32));
}
DfmWriter& DfmWriter::date(double v) {
  // The double's bit pattern is written unchanged and split like int64.
  auto u = std::bit_cast<std::uint64_t>(v);
  return byte(17).u32(static_cast<std::uint32_t>(u)).u32(static_cast<std::uint32_t>(u >> 32));
}
DfmWriter& DfmWriter::string(std::string_view latin1) { return byte(6).name(latin1); }
DfmWriter& DfmWriter::long_string(std::string_view latin1) {
  out_.u8(12).u32(static_cast<std::uint32_t>(latin1.size())).raw(latin1);
  return *this;
}
DfmWriter& DfmWriter::utf8_string(std::string_view bytes) {
  out_.u8(20).u32(static_cast<std::uint32_t>(bytes.size())).raw(bytes);
  return *this;
}
DfmWriter& DfmWriter::wide_string(const std::vector<std::uint16_t>& units) {
  out_.u8(18).u32(static_cast<std::uint32_t>(units.size()));
  for (auto u : units) out_.u16(u);
  return *this;
}
DfmWriter& DfmWriter::ident(std::string_view text) { return byte(7).name(text); }
DfmWriter& DfmWriter::boolean(bool v) { return byte(v ? 9 : 8); }
DfmWriter& DfmWriter::binary(std::string_view bytes) {
  out_.u8(10).u32(static_cast<std::uint32_t>(bytes.size())).raw(bytes);
  return *this;
}
DfmWriter& DfmWriter::set(const std::vector<std::string_view>& names) {
  byte(11);
  // Each member is a byte-length name; end() then writes the 0 that closes the set.
  for (auto n : names) name(n);
  return end();
}
DfmWriter& DfmWriter::nil() { return byte(13); }
DfmWriter& DfmWriter::null() { return byte(0); }
DfmWriter& DfmWriter::list() { return byte(1); }
DfmWriter& DfmWriter::collection() { return byte(14); }
DfmWriter& DfmWriter::item(int order_code, std::int32_t order) {
  // Any order_code other than 2, 3 or 4 writes no order value, only the byte 1.
  if (order_code == 2) int8(static_cast<std::int8_t>(order));
  else if (order_code == 3) int16(static_cast<std::int16_t>(order));
  else if (order_code == 4) int32(order);
  return byte(1);
}

}  // namespace torvane::test
