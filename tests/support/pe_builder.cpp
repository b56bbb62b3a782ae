/*
 * Builds a small two-section 32-bit PE image in memory. build_code writes Delphi-style class
 * tables into .text. build_resources writes a type, name and language directory tree with the
 * resource data into .rsrc. build() sizes and places both sections, writes the headers, copies the
 * sections in, and records in the layout the file offsets of headers, directories, data entries
 * and class blocks. Tests can then patch those offsets through put_u16 and put_u32.
 */
#include "support/pe_builder.h"

#include <algorithm>
#include <stdexcept>

#include "support/bytes.h"

namespace torvane::test {

namespace {

// Rounds v up to a multiple of a, which must not be zero. For example, 0x1234 aligned to 0x200
// gives 0x1400.
std::uint32_t align_up(std::uint64_t v, std::uint32_t a) { return static_cast<std::uint32_t>((v + a - 1) / a * a); }

// Writes the n low bytes of v little-endian at the offset, growing the buffer with zeros first if
// the write would pass its end.
void put(std::vector<std::uint8_t>& b, std::uint64_t at, std::uint64_t v, int n) {
  if (at + static_cast<std::uint64_t>(n) > b.size()) b.resize(at + static_cast<std::uint64_t>(n));
  for (int i = 0; i < n; ++i) b[at + static_cast<std::uint64_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

struct CodeSection {
  std::vector<std::uint8_t> data;
  std::map<std::string, std::uint32_t> vmt_address;
  std::map<std::string, std::uint64_t> block_offset;  // inside the section
};

// Class names first, then one 80-byte table block per class: T - 76 holds T,
// T - 44 the name's address, T - 36 the parent's block address (its slot
// T - 76 holds the parent's T).
CodeSection build_code(const std::vector<PeClass>& classes, std::uint32_t address, std::uint32_t tail) {
  CodeSection code;
  std::map<std::string, std::uint32_t> name_address;
  for (const auto& c : classes) {
    // Each name is written as one length byte followed by its characters. The addresses taken here
    // are what the blocks' name slots point to.
    name_address[c.name] = address + static_cast<std::uint32_t>(code.data.size());
    code.data.push_back(static_cast<std::uint8_t>(c.name.size()));
    code.data.insert(code.data.end(), c.name.begin(), c.name.end());
  }
  // The name area is padded to 4 bytes, so every 80-byte block starts 4-aligned.
  code.data.resize(align_up(code.data.size(), 4));
  for (const auto& c : classes) {
    code.block_offset[c.name] = code.data.size();
    // T is the block start plus 76. For example, a block at section offset 0x40 with the section
    // at 0x401000 gives T = 0x40108C.
    code.vmt_address[c.name] = address + static_cast<std::uint32_t>(code.data.size()) + 76;
    code.data.resize(code.data.size() + 80);
  }
  for (const auto& c : classes) {
    std::uint64_t block = code.block_offset[c.name];
    // Block + 0 is T - 76 and holds T itself. Block + 32 is T - 44 and holds the name's address.
    put(code.data, block, code.vmt_address[c.name], 4);
    put(code.data, block + 32, name_address[c.name], 4);
    // All blocks were placed in the previous loop, so a parent may be listed after its child. A
    // parent not among the classes throws invalid_argument.
    if (!c.parent.empty()) {
      auto it = code.vmt_address.find(c.parent);
      if (it == code.vmt_address.end()) throw std::invalid_argument("unknown parent class " + c.parent);
      // it->second - 76 is the parent's block address, whose first slot holds the parent's T.
      put(code.data, block + 40, it->second - 76, 4);
    }
  }
  // code_tail adds that many zero bytes after the last block.
  code.data.resize(code.data.size() + tail);
  return code;
}

// The offsets here are relative to the section's start. Type 10 is RT_RCDATA, and these fields
// record where its directories and data entries landed.
struct ResourceSection {
  std::vector<std::uint8_t> data;
  std::uint64_t root = 0;
  std::uint64_t rcdata_names = 0;
  std::uint64_t rcdata_root_entry = 0;
  std::vector<std::uint64_t> language_dirs;
  std::vector<std::uint64_t> data_entries;
};

struct NameGroup {
  const PeResource* first;
  std::vector<const PeResource*> languages;
};

// Resources match only within one type. Named ones match by name; unnamed ones match by id.
bool same_name(const PeResource& a, const PeResource& b) {
  return a.type == b.type && a.name == b.name && (a.name.empty() ? a.id == b.id : true);
}

// Root (types) -> names -> languages -> data entries; then the name strings
// and the data, each 4-aligned. Named entries come before id entries.
ResourceSection build_resources(const std::vector<PeResource>& resources, std::uint32_t rva) {
  // Each type appears once, in ascending id order, as the root directory's id entries.
  std::vector<std::uint32_t> types;
  for (const auto& r : resources)
    if (std::find(types.begin(), types.end(), r.type) == types.end()) types.push_back(r.type);
  std::sort(types.begin(), types.end());
  std::vector<std::vector<NameGroup>> groups(types.size());
  for (std::size_t t = 0; t < types.size(); ++t) {
    for (const auto& r : resources) {
      if (r.type != types[t]) continue;
      // The first resource of a name opens a group. Later resources with the same name become
      // further language entries, in input order.
      auto it = std::find_if(groups[t].begin(), groups[t].end(), [&](const NameGroup& g) { return same_name(*g.first, r); });
      if (it == groups[t].end()) groups[t].push_back({&r, {&r}});
      else it->languages.push_back(&r);
    }
    // Named groups come first, in byte order of name, then id groups by ascending id. The stable
    // sort keeps input order for equal keys.
    std::stable_sort(groups[t].begin(), groups[t].end(), [](const NameGroup& a, const NameGroup& b) {
      bool an = !a.first->name.empty(), bn = !b.first->name.empty();
      if (an != bn) return an;
      return an ? a.first->name < b.first->name : a.first->id < b.first->id;
    });
  }

  ResourceSection out;
  // Every directory gets a 16-byte header plus 8 bytes per entry: the root first, then all name
  // directories, then all language directories, then 16-byte data entries. For example, one type
  // with two names of one language each puts the root at 0, the name directory at 24, language
  // directories at 56 and 80, and data entries at 104 and 120, ending at 136. Strings and data are
  // appended after that point.
  std::uint64_t at = 16 + 8 * types.size();
  std::vector<std::uint64_t> name_dirs;
  for (const auto& g : groups) {
    name_dirs.push_back(at);
    at += 16 + 8 * g.size();
  }
  std::vector<std::vector<std::uint64_t>> lang_dirs(types.size());
  for (std::size_t t = 0; t < types.size(); ++t)
    for (const auto& g : groups[t]) {
      lang_dirs[t].push_back(at);
      at += 16 + 8 * g.languages.size();
    }
  std::vector<std::vector<std::vector<std::uint64_t>>> entries(types.size());
  for (std::size_t t = 0; t < types.size(); ++t)
    for (const auto& g : groups[t]) {
      entries[t].emplace_back();
      for (std::size_t l = 0; l < g.languages.size(); ++l) {
        entries[t].back().push_back(at);
        at += 16;
      }
    }

  auto& d = out.data;
  d.resize(at);
  // Only the named and id counts are set. Characteristics, time stamp and version stay zero.
  auto dir_header = [&](std::uint64_t pos, std::size_t named, std::size_t ids) {
    put(d, pos + 12, named, 2);
    put(d, pos + 14, ids, 2);
  };
  dir_header(0, 0, types.size());
  for (std::size_t t = 0; t < types.size(); ++t) {
    put(d, 16 + 8 * t, types[t], 4);
    // The high bit marks an entry that points to a subdirectory rather than to a data entry.
    put(d, 20 + 8 * t, name_dirs[t] | 0x80000000u, 4);
    if (types[t] == 10) {
      out.rcdata_names = name_dirs[t];
      out.rcdata_root_entry = 16 + 8 * t;
    }
    std::size_t named = 0;
    for (const auto& g : groups[t]) named += g.first->name.empty() ? 0 : 1;
    // The named count comes first because the named entries were sorted ahead of the id entries.
    dir_header(name_dirs[t], named, groups[t].size() - named);
    for (std::size_t n = 0; n < groups[t].size(); ++n) {
      const auto& g = groups[t][n];
      std::uint64_t entry = name_dirs[t] + 16 + 8 * n;
      if (g.first->name.empty()) {
        put(d, entry, g.first->id, 4);
      } else {
        // Each string is a 16-bit length followed by one 16-bit unit per char, holding that char's
        // byte value. The high bit on the entry's offset marks it as a named entry.
        std::uint64_t string_at = d.size();
        put(d, string_at, g.first->name.size(), 2);
        for (std::size_t i = 0; i < g.first->name.size(); ++i)
          put(d, string_at + 2 + 2 * i, static_cast<std::uint8_t>(g.first->name[i]), 2);
        // Strings and data are appended in the order they are met, each starting 4-aligned.
        d.resize(align_up(d.size(), 4));
        put(d, entry, string_at | 0x80000000u, 4);
      }
      put(d, entry + 4, lang_dirs[t][n] | 0x80000000u, 4);
      dir_header(lang_dirs[t][n], 0, g.languages.size());
      for (std::size_t l = 0; l < g.languages.size(); ++l) {
        std::uint64_t lentry = lang_dirs[t][n] + 16 + 8 * l;
        put(d, lentry, g.languages[l]->language, 4);
        // A language entry points to its data entry without the high bit, which marks it as a
        // leaf.
        put(d, lentry + 4, entries[t][n][l], 4);
        std::uint64_t data_at = align_up(d.size(), 4);
        d.resize(data_at);
        d.insert(d.end(), g.languages[l]->data.begin(), g.languages[l]->data.end());
        // The data entry holds the data's RVA, which is the section RVA plus its offset, and its
        // size. The code page stays zero.
        put(d, entries[t][n][l], rva + data_at, 4);
        put(d, entries[t][n][l] + 4, g.languages[l]->data.size(), 4);
        if (types[t] == 10) {
          out.language_dirs.push_back(lang_dirs[t][n]);
          out.data_entries.push_back(entries[t][n][l]);
        }
      }
    }
  }
  // One language directory per name.
  out.language_dirs.erase(std::unique(out.language_dirs.begin(), out.language_dirs.end()), out.language_dirs.end());
  return out;
}

}  // namespace

void PeFile::put_u16(std::uint64_t at, std::uint16_t v) { put(bytes, at, v, 2); }
void PeFile::put_u32(std::uint64_t at, std::uint32_t v) { put(bytes, at, v, 4); }
std::uint32_t PeFile::get_u32(std::uint64_t at) const {
  std::uint32_t v = 0;
  // Reads the four bytes little-endian. bytes.at throws std::out_of_range past the end.
  for (int i = 3; i >= 0; --i) v = (v << 8) | bytes.at(at + static_cast<std::uint64_t>(i));
  return v;
}

PeFile PeBuilder::build() const {
  PeFile file;
  auto& b = file.bytes;
  auto& layout = file.layout;
  const std::uint64_t e = e_lfanew;
  // The headers are the PE signature and COFF header (24 bytes), the 224-byte optional header and
  // two 40-byte section headers, padded to the 0x200 file alignment.
  const std::uint64_t headers_end = e + 24 + 224 + 2 * 40;
  const std::uint32_t headers_size = align_up(headers_end, 0x200);

  CodeSection code = build_code(classes, image_base + code_rva, code_tail);
  // code_raw_size may override the raw size. The .rsrc offset below uses the larger of it and the
  // real data size, so the code data always fits before .rsrc.
  const std::uint32_t code_raw = code_raw_size.value_or(align_up(code.data.size(), 0x200));
  // .rsrc goes at rsrc_rva or at the next 0x1000 boundary after the code, whichever is later. For
  // example, code at 0x1000 of 0x2345 bytes gives at least 0x4000.
  const std::uint32_t rsrc_rva_used = std::max(rsrc_rva, align_up(code_rva + code.data.size(), 0x1000));
  ResourceSection rsrc = build_resources(resources, rsrc_rva_used);
  const std::uint32_t rsrc_raw = align_up(rsrc.data.size(), 0x200);
  const std::uint32_t rsrc_file = headers_size + align_up(std::max<std::uint64_t>(code_raw, code.data.size()), 0x200);

  b.assign(rsrc_file + rsrc_raw, 0);
  b[0] = 'M';
  b[1] = 'Z';
  put(b, 60, e, 4);
  // These fields are the "PE\0\0" signature, machine i386 (0x14C), two sections, optional header
  // size 224, characteristics 0x010F (executable 32-bit image, relocations and symbols stripped)
  // and the PE32 magic 0x10B.
  put(b, e, 0x00004550, 4);
  put(b, e + 4, 0x14C, 2);
  put(b, e + 6, 2, 2);
  put(b, e + 20, 224, 2);
  put(b, e + 22, 0x010F, 2);
  put(b, e + 24, 0x10B, 2);
  // Entry point and base of code both point at .text. Then come the image base, the 0x1000 section
  // alignment, the 0x200 file alignment, OS and subsystem major versions of 4, SizeOfImage rounded
  // to 0x1000, SizeOfHeaders, subsystem 2 (Windows GUI), and 16 data directories.
  put(b, e + 40, code_rva, 4);
  put(b, e + 44, code_rva, 4);
  put(b, e + 52, image_base, 4);
  put(b, e + 56, 0x1000, 4);
  put(b, e + 60, 0x200, 4);
  put(b, e + 64, 4, 2);
  put(b, e + 72, 4, 2);
  put(b, e + 80, align_up(rsrc_rva_used + rsrc.data.size(), 0x1000), 4);
  put(b, e + 84, headers_size, 4);
  put(b, e + 92, 2, 2);
  put(b, e + 116, 16, 4);
  // Data directory 2, the resource table, starts 112 bytes into the optional header and gives
  // .rsrc's RVA and size.
  put(b, e + 136, rsrc_rva_used, 4);
  put(b, e + 140, static_cast<std::uint32_t>(rsrc.data.size()), 4);

  layout.e_lfanew = e;
  layout.section_table = e + 24 + 224;
  // Each section header gets up to 8 name bytes, then virtual size, RVA, raw size, raw file offset
  // and characteristics at +36. Every other field is zero.
  auto section = [&](std::uint64_t at, const char* name, std::uint32_t vsize, std::uint32_t rva, std::uint32_t raw,
                     std::uint32_t ptr, std::uint32_t flags) {
    for (int i = 0; name[i] && i < 8; ++i) b[at + static_cast<std::uint64_t>(i)] = static_cast<std::uint8_t>(name[i]);
    put(b, at + 8, vsize, 4);
    put(b, at + 12, rva, 4);
    put(b, at + 16, raw, 4);
    put(b, at + 20, ptr, 4);
    put(b, at + 36, flags, 4);
  };
  layout.code_header = layout.section_table;
  layout.rsrc_header = layout.section_table + 40;
  // 0x60000020 marks .text as code, executable and readable. 0x40000040 marks .rsrc as initialised
  // data and readable.
  section(layout.code_header, ".text", static_cast<std::uint32_t>(code.data.size()), code_rva, code_raw, headers_size,
          0x60000020);
  section(layout.rsrc_header, ".rsrc", static_cast<std::uint32_t>(rsrc.data.size()), rsrc_rva_used, rsrc_raw, rsrc_file,
          0x40000040);
  std::copy(code.data.begin(), code.data.end(), b.begin() + headers_size);
  std::copy(rsrc.data.begin(), rsrc.data.end(), b.begin() + rsrc_file);

  layout.code_offset = headers_size;
  layout.code_address = image_base + code_rva;
  layout.rsrc_offset = rsrc_file;
  layout.rsrc_address = image_base + rsrc_rva_used;
  layout.root_dir = rsrc_file;
  layout.rcdata_names_dir = rsrc_file + rsrc.rcdata_names;
  layout.rcdata_root_entry = rsrc_file + rsrc.rcdata_root_entry;
  // Resource offsets become file offsets by adding the .rsrc file position.
  for (auto d : rsrc.language_dirs) layout.language_dirs.push_back(rsrc_file + d);
  for (auto d : rsrc.data_entries) layout.data_entries.push_back(rsrc_file + d);
  layout.vmt_address = code.vmt_address;
  // Block offsets become file offsets by adding the .text file position, which is headers_size.
  for (const auto& [name, off] : code.block_offset) layout.vmt_block_offset[name] = headers_size + off;
  return file;
}

}  // namespace torvane::test
