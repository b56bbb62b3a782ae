/*
 * Indexes a 32-bit PE image held in memory. load_bytes resets every table and then runs
 * read_headers, read_resources and read_classes in that order, because the later two translate
 * addresses through the section list that read_headers fills. file_offset maps addresses to file
 * offsets, and reads go through ByteCursor checks or range_fits, so offsets outside the file yield
 * none or 0. The resource walk and the class scan each carry a budget tied to the file size, so
 * looping or overlapping tables still end. load_form follows the parent map to chain form streams
 * and merges them with the form-stream code.
 */
#include "winfiles/delphi.h"

#include <algorithm>
#include <set>

#include "res/files.h"
#include "res/text.h"

namespace torvane {

namespace {

// Compared with the dword at e (the "PE\0\0" signature); kRtRcdata is the only resource type id
// the walk keeps.
constexpr std::uint32_t kPeSignature = 0x00004550;
constexpr std::uint32_t kRtRcdata = 10;
// Set in a directory entry's offset when it points to a subdirectory, and in a name word when the
// name is a string rather than an id.
constexpr std::uint32_t kHighBit = 0x80000000u;
constexpr std::uint64_t kSectionHeaderSize = 40;
constexpr std::uint64_t kDirHeaderSize = 16;
constexpr std::uint64_t kDirEntrySize = 8;
// Offsets from a virtual-method table's address.
constexpr std::uint32_t kVmtSelfPtr = 76;
constexpr std::uint32_t kVmtClassName = 44;
constexpr std::uint32_t kVmtParent = 36;
// The scan tests the dword at section offset o only while o + 80 stays below the section's raw
// size.
constexpr std::uint32_t kVmtScanSpan = 80;

// Used on the first character of a class name, so that chance matches of the self-pointer test
// with non-identifier names are dropped.
bool is_name_start(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }

// Spends `cost` of the walk's budget; false once it is used up.
bool spend(std::uint64_t& budget, std::uint64_t cost) {
  // An overrun zeroes the budget, so read_resources' budget == 0 test stops the whole walk even
  // when the refused cost was larger than what was left.
  if (cost > budget) {
    budget = 0;
    return false;
  }
  budget -= cost;
  return true;
}

}  // namespace

// Bytes outside a-z, including Latin-1 bytes above 127, are kept as they are; "TForm1" gives
// "TFORM1".
std::string to_ascii_upper(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

bool DelphiProgram::load(const std::string& path) {
  // The read is capped at kMaxGameFileBytes; a failed read gives false before anything is reset.
  FileRead file = read_whole_file(path, kMaxGameFileBytes);
  if (!file) return false;
  return load_bytes(std::move(file.bytes));
}

bool DelphiProgram::load_bytes(Bytes file) {
  // Copies the view into an owned buffer; a failed copy gives false.
  std::optional<ByteBuffer> copy = ByteBuffer::copy_of(file);
  return copy && load_bytes(std::move(*copy));
}

bool DelphiProgram::load_bytes(ByteBuffer file) {
  // Every table is cleared before parsing, so a failed load leaves no entries from an earlier
  // file.
  bytes = std::move(file);
  sections.clear();
  resources.clear();
  classes.clear();
  image_base = 0;
  if (!read_headers()) return false;
  // read_headers has checked that e + 248 fits, so both reads succeed; e + 136 holds the resource
  // directory RVA, and 0 means there are no resources, so load returns false.
  std::uint32_t resource_rva = u32_at_offset(*u32_at_offset(60) + std::uint64_t{136}).value_or(0);
  if (resource_rva != 0) read_resources(resource_rva);
  read_classes();
  // Classes alone do not make a load succeed; at least one RCDATA span is needed.
  return !resources.empty();
}

bool DelphiProgram::read_headers() {
  const std::uint64_t length = bytes.size();
  // The DOS header is 64 bytes long, and e_lfanew is the dword at offset 60.
  if (length < 64 || bytes[0] != 'M' || bytes[1] != 'Z') return false;
  // 64-bit arithmetic: an e_lfanew near 2^32 cannot wrap past the check.
  std::uint64_t e = *u32_at_offset(60);
  // 248 bytes cover the signature, the 20-byte file header and a 224-byte optional header, so
  // every fixed read below, up to e + 140, lies in the file.
  if (e + 248 > length) return false;
  ByteCursor cursor(bytes, e);
  if (cursor.u32le() != kPeSignature) return false;
  cursor.seek(e + 6);
  std::uint16_t section_count = cursor.u16le();
  cursor.seek(e + 20);
  std::uint16_t optional_size = cursor.u16le();
  cursor.seek(e + 52);
  image_base = cursor.u32le();

  // The section table starts after the optional header's stated size, not after an assumed one.
  std::uint64_t table = e + 24 + optional_size;
  for (std::uint64_t i = 0; i < section_count; ++i) {
    std::uint64_t at = table + i * kSectionHeaderSize;
    // A table cut by the end of the file keeps the sections read so far, and read_headers still
    // succeeds.
    if (!range_fits(at, kSectionHeaderSize, length)) break;
    ByteCursor header(bytes, at + 8);
    std::uint32_t virtual_size = header.u32le();
    std::uint32_t virtual_address = header.u32le();
    std::uint32_t raw_size = header.u32le();
    std::uint32_t raw_pointer = header.u32le();
    PeSection section;
    section.address = virtual_address + image_base;
    // Addresses in the virtual tail beyond the raw data still fall inside the section, but
    // file_offset rejects them through raw_size.
    section.size = std::max(virtual_size, raw_size);
    section.file_offset = raw_pointer;
    section.raw_size = raw_size;
    sections.push_back(section);
  }
  return true;
}

// Example: a section at 0x401000 with size 0x3000, raw_size 0x2000 and file_offset 0x400 maps
// 0x401800 to 0xC00, while 0x402800 (delta 0x1800 < 0x2000) maps to 0x1C00 and 0x403800 falls
// through to later sections.
std::optional<std::uint64_t> DelphiProgram::file_offset(std::uint32_t address) const {
  for (const auto& s : sections) {
    std::uint64_t start = s.address;
    // The end is computed in 64 bits, so a section near the top of the address space cannot wrap.
    if (address < start || address >= start + s.size) continue;
    std::uint64_t delta = address - start;
    if (delta >= s.raw_size) continue;
    return delta + s.file_offset;
  }
  return std::nullopt;
}

std::optional<std::uint32_t> DelphiProgram::u32_at_offset(std::uint64_t offset) const {
  ByteCursor cursor(bytes, offset);
  std::uint32_t v = cursor.u32le();
  // ok() after the read tells whether all four bytes were inside the buffer.
  if (!cursor.ok()) return std::nullopt;
  return v;
}

std::optional<std::uint32_t> DelphiProgram::read_u32(std::uint32_t address) const {
  auto offset = file_offset(address);
  return offset ? u32_at_offset(*offset) : std::nullopt;
}

// 0 stands for both a stored zero and an unmapped address; callers that must tell them apart use
// read_u32.
std::uint32_t DelphiProgram::u32_at(std::uint32_t address) const { return read_u32(address).value_or(0); }

std::optional<std::string> DelphiProgram::short_string_at(std::uint32_t address) const {
  auto at = file_offset(address);
  if (!at) return std::nullopt;
  ByteCursor cursor(bytes, *at);
  // The length byte gives 0 to 255 text bytes.
  Bytes text = cursor.bytes(cursor.u8());
  if (!cursor.ok()) return std::nullopt;
  return latin1_to_string(text);
}

std::vector<std::pair<std::uint32_t, std::uint32_t>> DelphiProgram::read_resource_dir(std::uint32_t address) const {
  // The public overload starts from a budget of the whole file size.
  std::uint64_t budget = bytes.size();
  return read_resource_dir(address, budget);
}

std::vector<std::pair<std::uint32_t, std::uint32_t>> DelphiProgram::read_resource_dir(std::uint32_t address,
                                                                                      std::uint64_t& budget) const {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> entries;
  auto offset = file_offset(address);
  // A header that runs past the end of the file counts as an empty directory.
  if (!offset || !range_fits(*offset, kDirHeaderSize, bytes.size())) return entries;
  if (!spend(budget, kDirHeaderSize)) return entries;
  ByteCursor header(bytes, *offset + 12);
  // The named-entry count at +12 and the id-entry count at +14 are summed in 64 bits.
  std::uint64_t count = std::uint64_t{header.u16le()} + header.u16le();
  // read_dir_entry_pairs: each pair is mapped on its own; the loop stops at
  // the first one that does not lie inside the file.
  for (std::uint64_t i = 0; i < count; ++i) {
    std::uint64_t at = std::uint64_t{address} + kDirHeaderSize + kDirEntrySize * i;
    // Ends before an entry's last byte would lie past 2^32, where the 32-bit address would wrap.
    if (at + kDirEntrySize - 1 > 0xFFFFFFFFu) break;
    auto name = read_u32(static_cast<std::uint32_t>(at));
    auto value = read_u32(static_cast<std::uint32_t>(at + 4));
    // The entries read before a failed map or an exhausted budget are still returned.
    if (!name || !value || !spend(budget, kDirEntrySize)) break;
    entries.emplace_back(*name, *value);
  }
  return entries;
}

// A UTF-16 length word followed by that many code units, at an address relative to nothing: the
// caller adds the resource base.
std::string DelphiProgram::read_resource_name(std::uint32_t address, std::uint64_t& budget) const {
  auto offset = file_offset(address);
  if (!offset || !range_fits(*offset, 2, bytes.size())) return {};
  ByteCursor cursor(bytes, *offset);
  std::uint64_t count = cursor.u16le();
  // A name cut by the end of the file keeps the characters that are there.
  count = std::min<std::uint64_t>(count, cursor.remaining() / 2);
  // The cost includes the length word: a 5-character name spends 12.
  if (!spend(budget, 2 + count * 2)) return {};
  std::vector<std::uint8_t> latin1;
  latin1.reserve(count);
  // Only the low byte of each unit is kept, so unit 0x0141 becomes 0x41.
  for (std::uint64_t i = 0; i < count; ++i) latin1.push_back(static_cast<std::uint8_t>(cursor.u16le() & 0xFF));
  return latin1_to_string(Bytes(latin1));
}

void DelphiProgram::read_resources(std::uint32_t resource_rva) {
  // Every offset in the resource tree is relative to this address.
  const std::uint32_t base = resource_rva + image_base;
  // Directories and names of an intact file occupy distinct bytes, so reading
  // more than the file holds means the tree loops or overlaps itself.
  std::uint64_t budget = bytes.size();
  std::set<std::uint32_t> seen_dirs;
  for (const auto& [type, type_offset] : read_resource_dir(base, budget)) {
    // Only RCDATA type entries that point to a subdirectory are walked.
    if (type != kRtRcdata || (type_offset & kHighBit) == 0) continue;
    const std::uint32_t names_at = base + (type_offset & ~kHighBit);
    // A type directory listed twice is walked only once.
    if (!seen_dirs.insert(names_at).second) continue;
    for (const auto& [name_value, name_offset] : read_resource_dir(names_at, budget)) {
      // Name entries that point straight at a data entry instead of a language directory are
      // skipped.
      if ((name_offset & kHighBit) == 0) continue;
      // A name word with the high bit is an offset to a string; otherwise the id is used in
      // decimal, so 101 becomes "101".
      std::string name = (name_value & kHighBit) ? read_resource_name(base + (name_value & ~kHighBit), budget)
                                                 : std::to_string(name_value);
      name = to_ascii_upper(name);
      const std::uint32_t languages_at = base + (name_offset & ~kHighBit);
      for (const auto& [language, data_offset] : read_resource_dir(languages_at, budget)) {
        (void)language;
        // Language entries must point at a data entry, which has the high bit clear.
        if ((data_offset & kHighBit) != 0) continue;
        const std::uint32_t entry = base + data_offset;
        // A data entry holds the data RVA followed by its size.
        const std::uint32_t data_address = u32_at(entry) + image_base;
        const std::uint64_t size = u32_at(entry + 4);
        auto at = file_offset(data_address);
        // Spans that are unmapped or do not fit in the file are dropped.
        if (!at || !range_fits(*at, size, bytes.size())) continue;
        // Later languages of the same name overwrite earlier ones, so the last one listed wins.
        resources.insert_or_assign(name, ResourceSpan{*at, size});
      }
      if (budget == 0) return;
    }
  }
}

void DelphiProgram::read_classes() {
  const std::uint64_t length = bytes.size();
  // Sections of an intact file do not overlap, so the scan never needs to look
  // at more dwords than the file holds; overlapping damaged tables stop there.
  std::uint64_t scan_budget = length / 4 + 1;
  for (const auto& s : sections) {
    // The scan steps by 4, so only dword-aligned tables within a section are found.
    for (std::uint64_t o = 0; o + kVmtScanSpan < s.raw_size; o += 4) {
      auto d = u32_at_offset(std::uint64_t{s.file_offset} + o);
      // A dword past the file ends this section's scan; an exhausted budget ends it for every
      // remaining section.
      if (!d || scan_budget == 0) break;
      --scan_budget;
      // Self-pointer test: with the section at 0x401000 and o = 0x100, the dword must equal
      // 0x40114C, the table address T for which this slot is T - 76.
      if (*d != std::uint64_t{s.address} + o + kVmtSelfPtr) continue;
      const std::uint32_t table = *d;

      // The dword at T - 44 holds the address of the class name.
      auto name = short_string_at(u32_at(table - kVmtClassName));
      if (!name || name->empty() || !is_name_start((*name)[0])) continue;

      // Every step to the parent's name must be readable, else it is empty.
      std::string parent;
      // The dword at T - 36 is the address of a cell holding the parent's table address, and 0
      // means no parent.
      if (std::uint32_t parent_slot = u32_at(table - kVmtParent); parent_slot != 0) {
        auto parent_table = read_u32(parent_slot);
        auto parent_name = parent_table ? read_u32(*parent_table - kVmtClassName) : std::nullopt;
        auto text = parent_name ? short_string_at(*parent_name) : std::nullopt;
        if (text) parent = std::move(*text);
      }
      // A class name found twice keeps the parent found last.
      classes.insert_or_assign(to_ascii_upper(*name), std::move(parent));
    }
  }
}

std::vector<std::uint8_t> DelphiProgram::form_resource(std::string_view name) const {
  auto it = resources.find(to_ascii_upper(name));
  // The span is checked again against the buffer before it is copied.
  if (it == resources.end() || !range_fits(it->second.offset, it->second.size, bytes.size())) return {};
  auto first = bytes.begin() + static_cast<std::ptrdiff_t>(it->second.offset);
  return {first, first + static_cast<std::ptrdiff_t>(it->second.size)};
}

std::string DelphiProgram::parent_class(std::string_view class_name) const {
  auto it = classes.find(to_ascii_upper(class_name));
  return it == classes.end() ? std::string{} : it->second;
}

std::optional<DfmObject> DelphiProgram::load_form(std::string_view class_name) const {
  auto root = read_form_stream(form_resource(class_name));
  if (!root) return std::nullopt;
  // The ancestor walk: each class is tried once, so a class tree that loops
  // still ends. `chain` holds the forms read, the most derived first.
  std::set<std::string> tried{to_ascii_upper(class_name)};
  std::vector<DfmObject> chain;
  chain.push_back(std::move(*root));
  std::string ancestor = parent_class(class_name);
  // The walk stops at a form that is not marked inherited, at a class with no parent, or at a
  // class already tried.
  while (chain.back().inherited && !ancestor.empty() && tried.insert(to_ascii_upper(ancestor)).second) {
    // An ancestor without a readable form is skipped, and the walk goes on to its parent: for
    // TChild (inherited), then TMid with no form, then TBase, chain becomes [TChild, TBase].
    if (auto form = read_form_stream(form_resource(ancestor))) chain.push_back(std::move(*form));
    ancestor = parent_class(ancestor);
  }
  // The least derived form read becomes the base, and the others are merged into it from the
  // nearest ancestor down to the class asked for.
  DfmObject result = std::move(chain.back());
  chain.pop_back();
  while (!chain.empty()) {
    DfmObject::merge_inherited(result, std::move(chain.back()));
    chain.pop_back();
    // Each merge may hang one stream's nesting below another's; a result
    // deeper than one stream may be is refused.
    if (result.depth() > kDfmMaxDepth) return std::nullopt;
  }
  return result;
}

}  // namespace torvane
