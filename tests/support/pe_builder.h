#pragma once
// Builds small 32-bit PE files the way a Delphi program lays them out: a
// DOS header, the PE headers, a code section holding Delphi virtual-method
// tables (class tables) and a resource section with a resource tree. The
// layout of what was written is returned with the bytes, so that a test can
// damage any structure on purpose.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace torvane::test {

struct PeResource {
  std::string name;  // empty: named by `id`
  std::uint32_t id = 0;
  std::uint32_t type = 10;  // RT_RCDATA
  std::uint16_t language = 0x409;
  std::vector<std::uint8_t> data;
};

struct PeClass {
  std::string name;
  std::string parent;  // empty: no parent pointer
};

// File offsets and addresses of the structures written.
struct PeLayout {
  std::uint64_t e_lfanew = 0;
  std::uint64_t section_table = 0;
  std::uint64_t code_offset = 0;   // raw data of the code section
  std::uint32_t code_address = 0;  // its absolute address
  std::uint64_t code_header = 0;   // its section header
  std::uint64_t rsrc_offset = 0;
  std::uint32_t rsrc_address = 0;
  std::uint64_t rsrc_header = 0;
  std::uint64_t root_dir = 0;       // file offset of the root directory
  std::uint64_t rcdata_root_entry = 0;  // the root's entry for RT_RCDATA
  std::uint64_t rcdata_names_dir = 0;
  std::vector<std::uint64_t> language_dirs;  // one per name, in directory order
  std::vector<std::uint64_t> data_entries;   // one per resource, in directory order
  // Class name to the table address T and to the file offset of T - 76.
  std::map<std::string, std::uint32_t> vmt_address;
  std::map<std::string, std::uint64_t> vmt_block_offset;
};

struct PeFile {
  std::vector<std::uint8_t> bytes;
  PeLayout layout;

  void put_u16(std::uint64_t at, std::uint16_t v);
  void put_u32(std::uint64_t at, std::uint32_t v);
  std::uint32_t get_u32(std::uint64_t at) const;
};

struct PeBuilder {
  std::uint32_t image_base = 0x400000;
  std::uint32_t e_lfanew = 0x80;
  std::uint32_t code_rva = 0x1000;
  std::uint32_t rsrc_rva = 0x2000;
  std::vector<PeResource> resources;
  std::vector<PeClass> classes;
  // Zero bytes after the last class table inside the code section.
  std::uint32_t code_tail = 16;
  // SizeOfRawData of the code section; default: its data rounded up to 512.
  std::optional<std::uint32_t> code_raw_size;

  PeFile build() const;
};

}  // namespace torvane::test
