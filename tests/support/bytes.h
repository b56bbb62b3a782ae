#pragma once
// Builds little- and big-endian byte fixtures in code.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace torvane::test {

class ByteWriter {
 public:
  ByteWriter& u8(std::uint8_t v);
  ByteWriter& u16(std::uint16_t v);
  ByteWriter& u32(std::uint32_t v);
  ByteWriter& i32(std::int32_t v) { return u32(static_cast<std::uint32_t>(v)); }
  ByteWriter& f32(float v);
  ByteWriter& u16be(std::uint16_t v);
  ByteWriter& u32be(std::uint32_t v);
  ByteWriter& raw(std::string_view bytes);
  ByteWriter& raw(const std::vector<std::uint8_t>& bytes);
  // The text's bytes in a field of exactly n bytes, zero padded or cut.
  ByteWriter& fixed(std::string_view text, std::size_t n);
  ByteWriter& zeros(std::size_t n);
  // Overwrites 4 bytes at an earlier position.
  ByteWriter& put_u32(std::size_t at, std::uint32_t v);

  std::size_t size() const { return bytes_.size(); }
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }
  std::vector<std::uint8_t>& bytes() { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
};

// Writes bytes or text to a file, creating its folders.
void write_file(const std::string& path, const std::vector<std::uint8_t>& bytes);
void write_text(const std::string& path, std::string_view text);
std::vector<std::uint8_t> read_file(const std::string& path);
std::string read_text(const std::string& path);

}  // namespace torvane::test
