/*
 * Appends fields to a growing byte vector: every little-endian write is built from u8 upwards, and
 * the big-endian ones are built from u16be. put_u32 patches four bytes that were already written,
 * such as a size known only after later fields. The free functions write and read whole files in
 * binary mode.
 */
#include "support/bytes.h"

#include <bit>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace torvane::test {

ByteWriter& ByteWriter::u8(std::uint8_t v) {
  bytes_.push_back(v);
  return *this;
}
// Low byte first, so 0x1234 writes 34 then 12.
ByteWriter& ByteWriter::u16(std::uint16_t v) { return u8(v & 0xFF).u8(static_cast<std::uint8_t>(v >> 8)); }
// Two little-endian halves, low half first, so 0x11223344 writes 44 33 22 11.
ByteWriter& ByteWriter::u32(std::uint32_t v) {
  return u16(static_cast<std::uint16_t>(v & 0xFFFF)).u16(static_cast<std::uint16_t>(v >> 16));
}
// Writes the float's bit pattern unchanged, so 1.0f writes 00 00 80 3F.
ByteWriter& ByteWriter::f32(float v) { return u32(std::bit_cast<std::uint32_t>(v)); }
// High byte first, so 0x1234 writes 12 then 34.
ByteWriter& ByteWriter::u16be(std::uint16_t v) { return u8(static_cast<std::uint8_t>(v >> 8)).u8(v & 0xFF); }
ByteWriter& ByteWriter::u32be(std::uint32_t v) {
  return u16be(static_cast<std::uint16_t>(v >> 16)).u16be(static_cast<std::uint16_t>(v & 0xFFFF));
}
ByteWriter& ByteWriter::raw(std::string_view bytes) {
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  return *this;
}
ByteWriter& ByteWriter::raw(const std::vector<std::uint8_t>& bytes) {
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  return *this;
}
ByteWriter& ByteWriter::fixed(std::string_view text, std::size_t n) {
  // For "ab" with n 4 this writes 'a' 'b' 0 0. With n 1 it writes only 'a'.
  for (std::size_t i = 0; i < n; ++i) u8(i < text.size() ? static_cast<std::uint8_t>(text[i]) : 0);
  return *this;
}
ByteWriter& ByteWriter::zeros(std::size_t n) {
  bytes_.insert(bytes_.end(), n, 0);
  return *this;
}
ByteWriter& ByteWriter::put_u32(std::size_t at, std::uint32_t v) {
  // at() throws std::out_of_range unless all four bytes from at onwards already exist.
  for (int i = 0; i < 4; ++i) bytes_.at(at + i) = static_cast<std::uint8_t>(v >> (8 * i));
  return *this;
}

void write_file(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::filesystem::path p(path);
  // Creates the missing folders so that nested fixture paths work.
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Checked after the write, so a failed open or a failed write both throw.
  if (!out) throw std::runtime_error("cannot write " + path);
}

void write_text(const std::string& path, std::string_view text) {
  write_file(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

std::vector<std::uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened gives an empty vector, not an exception.
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::string read_text(const std::string& path) {
  auto b = read_file(path);
  return std::string(b.begin(), b.end());
}

}  // namespace torvane::test
