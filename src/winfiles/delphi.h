#pragma once
// The menu program "MenuData/Menu.exe", a 32-bit Delphi program, read as
// data: its RCDATA resources (the form streams) by upper-cased name and its
// class tree (class name to parent class name) from the virtual-method
// tables in its sections.
//
// File layout used (little-endian; e = u32 at offset 60):
//   0        "MZ"
//   e        "PE\0\0"
//   e + 6    u16 number of sections
//   e + 20   u16 size of the optional header
//   e + 52   u32 image base
//   e + 136  u32 resource directory RVA
//   e + 24 + optional header size: 40-byte section headers
//            (+8 VirtualSize, +12 VirtualAddress, +16 SizeOfRawData,
//             +20 PointerToRawData)
// Virtual-method table at address T: T - 76 holds T itself, T - 44 the
// address of the class name (ShortString), T - 36 the address of a slot that
// holds the parent's table address (0 for no parent).

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "res/byte_buffer.h"
#include "res/byte_cursor.h"
#include "winfiles/dfm.h"

namespace torvane {

struct PeSection {
  std::uint32_t address = 0;      // VirtualAddress + image base (32-bit wrap)
  std::uint32_t size = 0;         // max(VirtualSize, SizeOfRawData)
  std::uint32_t file_offset = 0;  // PointerToRawData
  std::uint32_t raw_size = 0;     // SizeOfRawData
};

// Where a resource's bytes lie inside the file.
struct ResourceSpan {
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
};

struct DelphiProgram {
  ByteBuffer bytes;
  std::vector<PeSection> sections;
  // Upper-cased resource name to its bytes inside `bytes`.
  std::map<std::string, ResourceSpan> resources;
  // Upper-cased class name to the parent's name as stored (may be empty).
  std::map<std::string, std::string> classes;
  std::uint32_t image_base = 0;

  // Reads the file whole and indexes it. True when at least one RCDATA
  // resource was found.
  bool load(const std::string& path);
  // The same for a file already in memory.
  bool load_bytes(ByteBuffer file);
  bool load_bytes(Bytes file);

  // A copy of the resource of that name (any letter case); empty when none.
  std::vector<std::uint8_t> form_resource(std::string_view name) const;
  // The parent's name of a class (any letter case); empty when the class is
  // unknown or has no parent.
  std::string parent_class(std::string_view class_name) const;

  // The resolved object tree of a form class, inherited forms merged into
  // their nearest ancestor that has a form; none when the class has no
  // readable form stream.
  std::optional<DfmObject> load_form(std::string_view class_name) const;

  // The (name or id, offset) pairs of the resource directory at an address.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> read_resource_dir(std::uint32_t address) const;
  // The file offset of an address: the first section whose raw data holds it.
  std::optional<std::uint64_t> file_offset(std::uint32_t address) const;
  // The u32 at an address; 0 when it is not mapped or runs past the file.
  std::uint32_t u32_at(std::uint32_t address) const;

 private:
  bool read_headers();
  void read_resources(std::uint32_t resource_rva);
  void read_classes();
  // `budget` counts the bytes of directories and names the resource walk
  // may still read: an intact file's tree never reads more than its size.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> read_resource_dir(std::uint32_t address,
                                                                         std::uint64_t& budget) const;
  // The u32 at a file offset, and at an address; none past the end.
  std::optional<std::uint32_t> u32_at_offset(std::uint64_t offset) const;
  std::optional<std::uint32_t> read_u32(std::uint32_t address) const;
  // The ShortString (length byte, Latin-1 bytes) at an address; none when it
  // is not mapped or runs past the end of the file.
  std::optional<std::string> short_string_at(std::uint32_t address) const;
  std::string read_resource_name(std::uint32_t address, std::uint64_t& budget) const;
};

using SharedDelphiProgram = std::shared_ptr<const DelphiProgram>;

// Upper-cases the ASCII letters a-z only.
std::string to_ascii_upper(std::string_view text);

}  // namespace torvane
