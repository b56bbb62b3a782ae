/*
 * Writes a Bonus.dso byte stream: a 16-byte start, then for each function an OnInit_ name followed
 * by its numbers and sample texts, each wrapped in fixed byte patterns. An optional mark and 16
 * zero bytes follow, then an optional OnFramecall_ function, and the stream closes with OnExit.
 */
#include "support/bonus_writer.h"

#include <cstring>

#include "support/bytes.h"

namespace torvane::test {

std::vector<std::uint8_t> bonus_dso_bytes(const std::vector<BonusFunction>& functions) {
  ByteWriter w;
  w.raw("DSO\x01").zeros(12);
  for (const BonusFunction& f : functions) {
    w.raw("OnInit_").raw(f.name).u8(0).zeros(6);
    for (double number : f.numbers) {
      std::uint64_t bits = 0;
      // The double's bit pattern is written as its low 32 bits, then its high 32 bits.
      std::memcpy(&bits, &number, sizeof bits);
      w.raw(std::string_view("\x03\x01\x01\x00\x01", 5));
      w.u32(static_cast<std::uint32_t>(bits)).u32(static_cast<std::uint32_t>(bits >> 32));
      w.zeros(3);
    }
    for (const std::string& sample : f.samples) {
      // Each sample is its 16-bit length followed by its raw bytes.
      w.raw(std::string_view("\x03\x01\x03\x00\x03", 5)).u16(static_cast<std::uint16_t>(sample.size())).raw(sample);
      w.zeros(2);
    }
    if (f.mark) w.u8(0x3C).u8(0x03).u8(*f.mark);
    w.zeros(16);  // the last pattern needs 13 bytes before the function ends
    if (f.frame_call_body) {
      w.raw("OnFramecall_").raw(f.name).zeros(*f.frame_call_body);
    }
  }
  w.raw("OnExit").zeros(8);
  return std::move(w.bytes());
}

}  // namespace torvane::test
