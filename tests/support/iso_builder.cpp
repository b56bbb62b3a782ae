/*
 * Builds ISO 9660 images in memory for tests, with an optional Joliet tree and optional conversion
 * to raw 2352-byte CD sectors. IsoImage grows one sector-aligned region at a time, and add and
 * add_directory return where each piece landed. build_iso adds every file's data first, then each
 * directory tree bottom-up, so records can point at known extents. The volume descriptors go into
 * the fixed slots from sector 16 last, once the total size is known. The remaining helpers
 * snapshot or build trees from folders and run external ISO tools.
 */
#include "support/iso_builder.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "res/text.h"
#include "support/bytes.h"
#include "support/image_tools.h"

namespace torvane::test {

namespace {

// Serves reads from an in-memory byte range. A read that would run past the end fails without
// touching `out`.
class MemorySource final : public SectorSource {
 public:
  explicit MemorySource(Bytes bytes) : bytes_(bytes) {}
  bool read_at(std::uint64_t offset, std::span<std::uint8_t> out) override {
    if (!range_fits(offset, out.size(), bytes_.size())) return false;
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), out.size(), out.begin());
    return true;
  }
  std::uint64_t size() const override { return bytes_.size(); }

 private:
  Bytes bytes_;
};

}  // namespace

std::unique_ptr<SectorSource> memory_source(Bytes bytes) { return std::make_unique<MemorySource>(bytes); }

namespace {

// The image reserves everything before the root sector, so the first directory added lands on
// kIsoRootSector.
constexpr std::uint32_t kFirstFreeSector = kIsoRootSector;

// The both-endian fields of ISO 9660: little-endian, then big-endian.
void both16(ByteWriter& w, std::uint16_t v) { w.u16(v).u16be(v); }
void both32(ByteWriter& w, std::uint32_t v) { w.u32(v).u32be(v); }

// Packs two decimal digits into one byte, so 42 becomes 0x42; this is only meaningful below 100.
std::uint8_t bcd(std::uint32_t v) { return static_cast<std::uint8_t>((v / 10) << 4 | (v % 10)); }

// Writes the file data of a tree once (both name trees share it).
void add_file_data(IsoImage& image, const std::vector<IsoNode>& nodes, std::map<const IsoNode*, IsoExtent>& files) {
  for (const auto& node : nodes) {
    if (node.directory) {
      add_file_data(image, node.children, files);
    } else {
      // An empty file gets extent 0 and takes no sectors.
      std::uint32_t first = node.data.empty() ? 0 : image.add(node.data);
      // Keyed by node address, so tree_records must later be given these very node vectors.
      files[&node] = {first, static_cast<std::uint32_t>(node.data.size())};
    }
  }
}

std::string to_ascii_upper(std::string text) {
  // Only ASCII letters change; other bytes pass through unchanged.
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

std::string record_name(const IsoNode& node, bool joliet) {
  if (joliet) return ucs2be(node.name);
  if (!node.primary_name.empty()) return node.primary_name;
  auto latin1 = string_to_latin1(to_ascii_upper(node.name));
  std::string out(latin1.begin(), latin1.end());
  // Primary file names get the ";1" version suffix and directory names do not; an explicit
  // primary_name is used verbatim.
  return node.directory ? out : out + ";1";
}

std::vector<std::vector<std::uint8_t>> tree_records(IsoImage& image, const std::vector<IsoNode>& nodes,
                                                    const std::map<const IsoNode*, IsoExtent>& files, bool joliet) {
  std::vector<std::vector<std::uint8_t>> records;
  for (const auto& node : nodes) {
    // Subdirectories are written depth-first, so a child's sectors come before its parent's.
    IsoExtent at = node.directory ? image.add_directory(tree_records(image, node.children, files, joliet))
                                  : files.at(&node);
    records.push_back(iso_record(at.extent, at.size, node.directory, record_name(node, joliet)));
  }
  return records;
}

IsoExtent add_tree(IsoImage& image, const std::vector<IsoNode>& nodes,
                   const std::map<const IsoNode*, IsoExtent>& files, bool joliet) {
  return image.add_directory(tree_records(image, nodes, files, joliet));
}

void put_both32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) {
    bytes[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    bytes[at + 7 - i] = static_cast<std::uint8_t>(v >> (8 * i));
  }
}

}  // namespace

std::vector<std::uint8_t> iso_record(std::uint32_t extent, std::uint32_t size, bool directory,
                                     std::string_view name_bytes, std::uint8_t record_length) {
  // A record is 33 fixed bytes plus the name, with a pad byte when the name length is even so the
  // total stays even. A 3-byte name gives 36 and a 4-byte name gives 38.
  std::size_t natural = 33 + name_bytes.size() + (name_bytes.size() % 2 == 0 ? 1 : 0);
  ByteWriter w;
  // A nonzero record_length overrides the stored length without changing the bytes written.
  w.u8(record_length ? record_length : static_cast<std::uint8_t>(natural)).u8(0);
  both32(w, extent);
  both32(w, size);
  // Seven fixed bytes: year since 1900, month, day, hour, minute, second and time zone.
  w.u8(126).u8(1).u8(1).u8(12).u8(0).u8(0).u8(0);  // recording date and time
  // Flag 2 marks a directory; file unit size and interleave gap are 0.
  w.u8(directory ? 2 : 0).u8(0).u8(0);
  both16(w, 1);  // volume sequence number
  w.u8(static_cast<std::uint8_t>(name_bytes.size())).raw(name_bytes);
  if (w.size() < natural) w.zeros(natural - w.size());
  return w.bytes();
}

std::string ucs2be(std::string_view utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    auto c = static_cast<unsigned char>(utf8[i]);
    std::uint32_t cp = c;
    std::size_t len = 1;
    // Lead bytes from 0xE0 start a 3-byte sequence and lead bytes from 0xC0 a 2-byte one; anything
    // else is taken as one byte.
    if (c >= 0xE0) cp = c & 0x0F, len = 3;
    else if (c >= 0xC0) cp = c & 0x1F, len = 2;
    // A sequence cut off at the end of the text uses only the bytes present.
    for (std::size_t k = 1; k < len && i + k < utf8.size(); ++k)
      cp = cp << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    i += len;
    out.push_back(static_cast<char>(cp >> 8));
    // Two bytes per character, high byte first: "é" (C3 A9) becomes 00 E9.
    out.push_back(static_cast<char>(cp & 0xFF));
  }
  return out;
}

std::vector<std::uint8_t> iso_descriptor(IsoDescriptor kind, IsoExtent root, std::uint32_t volume_sectors) {
  ByteWriter w;
  // 1 is primary, 255 is terminator and 2 is supplementary (Joliet or not).
  std::uint8_t type = kind == IsoDescriptor::Primary ? 1 : kind == IsoDescriptor::Terminator ? 255 : 2;
  w.u8(type).raw("CD001").u8(1);
  // A terminator is only type, "CD001" and version, zero-filled to a full sector.
  if (kind == IsoDescriptor::Terminator) return w.zeros(kIsoSector - w.size()).bytes();
  // Then an unused byte, the 32-byte system and volume ids and 8 unused bytes, putting the volume
  // size at offset 80.
  w.u8(0).fixed("LINUX", 32).fixed("TORVANE", 32).zeros(8);
  both32(w, volume_sectors);
  // Escape sequences (32 bytes at offset 88): UCS-2 level 3 marks Joliet.
  if (kind == IsoDescriptor::Joliet) w.raw("%/E").zeros(29);
  else if (kind == IsoDescriptor::SupplementaryNotJoliet) w.raw("%/F").zeros(29);
  else w.zeros(32);
  both16(w, 1);     // volume set size
  both16(w, 1);     // volume sequence number
  both16(w, 2048);  // logical block size
  both32(w, 0);     // path table size
  w.zeros(16);      // path table locations
  // The root directory record sits at offset 156 and is named by the single byte 0.
  w.raw(iso_record(root.extent, root.size, true, std::string_view("\0", 1)));
  // Zero-fill to offset 881 for the file structure version byte, then to the end of the sector.
  w.zeros(881 - w.size()).u8(1);  // file structure version
  w.zeros(kIsoSector - w.size());
  return w.bytes();
}

// The zeroed leading sectors hold the system area and the descriptor slots.
IsoImage::IsoImage() : bytes_(kFirstFreeSector * kIsoSector, 0) {}

std::uint32_t IsoImage::add(const std::vector<std::uint8_t>& bytes) {
  std::uint32_t first = sectors();
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  // The data is padded to a whole sector; the return value is the sector it starts on.
  bytes_.resize((bytes_.size() + kIsoSector - 1) / kIsoSector * kIsoSector, 0);
  return first;
}

IsoExtent IsoImage::add_directory(const std::vector<std::vector<std::uint8_t>>& records) {
  // The size is known once the records are laid out; the own and parent
  // records are patched afterwards.
  std::vector<std::vector<std::uint8_t>> all = {iso_record(0, 0, true, std::string_view("\0", 1)),
                                                iso_record(0, 0, true, std::string_view("\1", 1))};
  all.insert(all.end(), records.begin(), records.end());
  std::vector<std::uint8_t> data;
  for (const auto& r : all) {
    std::size_t in_sector = data.size() % kIsoSector;
    // A record that would cross a sector boundary starts the next sector instead.
    if (in_sector + r.size() > kIsoSector) data.resize(data.size() + kIsoSector - in_sector, 0);
    data.insert(data.end(), r.begin(), r.end());
  }
  data.resize((data.size() + kIsoSector - 1) / kIsoSector * kIsoSector, 0);
  // The extent is the current sector count, which is exactly where add() below places the data.
  IsoExtent at{sectors(), static_cast<std::uint32_t>(data.size())};
  for (std::size_t offset : {std::size_t{0}, all[0].size()}) {
    // Offsets 2 and 10 are the both-endian extent and size fields; the own and the parent record
    // both get this directory's values.
    put_both32(data, offset + 2, at.extent);
    put_both32(data, offset + 10, at.size);
  }
  add(data);
  return at;
}

void IsoImage::set_descriptor(int slot, const std::vector<std::uint8_t>& descriptor) {
  // Slots 0 to 3 map to sectors 16 to 19; other slots or sizes throw.
  if (slot < 0 || slot > 3 || descriptor.size() != kIsoSector) throw std::invalid_argument("descriptor slot");
  std::copy(descriptor.begin(), descriptor.end(), bytes_.begin() + static_cast<std::ptrdiff_t>((16 + slot) * kIsoSector));
}

IsoNode iso_file(std::string name, std::string_view text, std::string primary_name) {
  IsoNode node;
  node.name = std::move(name);
  node.primary_name = std::move(primary_name);
  node.data.assign(text.begin(), text.end());
  return node;
}

IsoNode iso_dir(std::string name, std::vector<IsoNode> children, std::string primary_name) {
  IsoNode node;
  node.name = std::move(name);
  node.primary_name = std::move(primary_name);
  node.directory = true;
  node.children = std::move(children);
  return node;
}

std::vector<std::uint8_t> build_iso(const std::vector<IsoNode>& root_children, const IsoLayout& layout) {
  IsoImage image;
  std::map<const IsoNode*, IsoExtent> files;
  // File data is written once before either tree, so primary and Joliet records share the same
  // file extents.
  add_file_data(image, root_children, files);
  IsoExtent primary_root = layout.primary ? add_tree(image, root_children, files, false) : IsoExtent{};
  IsoExtent joliet_root = layout.joliet ? add_tree(image, root_children, files, true) : IsoExtent{};
  std::vector<std::vector<std::uint8_t>> descriptors;
  if (layout.primary) descriptors.push_back(iso_descriptor(IsoDescriptor::Primary, primary_root, image.sectors()));
  if (layout.joliet) {
    auto joliet = iso_descriptor(IsoDescriptor::Joliet, joliet_root, image.sectors());
    // With joliet_first the Joliet descriptor takes slot 0, ahead of the primary one.
    descriptors.insert(layout.joliet_first ? descriptors.begin() : descriptors.end(), joliet);
  }
  // The terminator always follows the last descriptor.
  descriptors.push_back(iso_descriptor(IsoDescriptor::Terminator));
  for (std::size_t i = 0; i < descriptors.size(); ++i) image.set_descriptor(static_cast<int>(i), descriptors[i]);
  return image.bytes();
}

IsoRecords add_iso_records(IsoImage& image, const std::vector<IsoNode>& nodes, bool joliet) {
  std::map<const IsoNode*, IsoExtent> files;
  add_file_data(image, nodes, files);
  // The records are returned without a directory around them; the caller adds one.
  return tree_records(image, nodes, files, joliet);
}

std::vector<std::uint8_t> iso_with_data(const std::function<IsoRecords(IsoImage&)>& data_records, bool joliet,
                                        std::optional<std::uint32_t> data_size) {
  IsoImage image;
  // The root starts with one placeholder Data record at extent 0, patched below once the Data
  // directory exists.
  IsoExtent root = image.add_directory({iso_record(0, 0, true, joliet ? ucs2be("Data") : "DATA")});
  if (root.extent != kIsoRootSector) throw std::logic_error("root not at its sector");
  IsoExtent data = image.add_directory(data_records(image));
  // The Data record follows the root's own and parent records (34 bytes each).
  std::size_t record = root.extent * kIsoSector + 68;
  put_both32(image.bytes(), record + 2, data.extent);
  // A given data_size replaces the true size, so a test can state a size that does not match the
  // directory.
  put_both32(image.bytes(), record + 10, data_size.value_or(data.size));
  image.set_descriptor(0, iso_descriptor(joliet ? IsoDescriptor::Joliet : IsoDescriptor::Primary, root, image.sectors()));
  image.set_descriptor(1, iso_descriptor(IsoDescriptor::Terminator));
  return image.bytes();
}

std::vector<std::uint8_t> to_raw_sectors(const std::vector<std::uint8_t>& iso, int mode) {
  std::vector<std::uint8_t> out;
  std::size_t count = (iso.size() + kIsoSector - 1) / kIsoSector;
  out.reserve(count * 2352);
  for (std::size_t s = 0; s < count; ++s) {
    // CD addresses start 150 sectors (two seconds at 75 sectors per second) after time zero, so
    // sector 0 is 00:02:00.
    std::uint32_t address = static_cast<std::uint32_t>(s) + 150;
    ByteWriter w;
    // The 12-byte sync pattern: 00, ten FF bytes, 00.
    w.u8(0).raw(std::string(10, '\xFF')).u8(0);
    w.u8(bcd(address / 75 / 60)).u8(bcd(address / 75 % 60)).u8(bcd(address % 75)).u8(static_cast<std::uint8_t>(mode));
    // The mode 2 sub-header repeats its four bytes twice.
    if (mode == 2) w.u8(0).u8(0).u8(0x08).u8(0).u8(0).u8(0).u8(0x08).u8(0);  // sub-header: form 1 data
    std::size_t begin = s * kIsoSector;
    std::size_t end = std::min(iso.size(), begin + kIsoSector);
    w.raw(std::vector<std::uint8_t>(iso.begin() + static_cast<std::ptrdiff_t>(begin),
                                    iso.begin() + static_cast<std::ptrdiff_t>(end)));
    // The rest of the 2352 bytes, where EDC and ECC would go, stays zero.
    w.zeros(2352 - w.size());
    out.insert(out.end(), w.bytes().begin(), w.bytes().end());
  }
  return out;
}

TreeSnapshot read_tree(const std::string& folder) {
  TreeSnapshot out;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    std::string relative = std::filesystem::relative(it->path(), folder).string();
    // Directories map to none and files map to their bytes, keyed by path relative to the folder.
    if (it->is_directory()) out[relative] = std::nullopt;
    else out[relative] = read_file(it->path().string());
  }
  return out;
}

std::vector<IsoNode> iso_tree_of(const std::string& folder) {
  std::vector<IsoNode> out;
  std::vector<std::filesystem::path> entries;
  for (const auto& e : std::filesystem::directory_iterator(folder)) entries.push_back(e.path());
  // Sorted so the node order, and with it the image layout, does not depend on directory listing
  // order.
  std::sort(entries.begin(), entries.end());
  for (const auto& path : entries) {
    std::string name = path.filename().string();
    if (std::filesystem::is_directory(path)) {
      out.push_back(iso_dir(name, iso_tree_of(path.string())));
    } else {
      IsoNode file = iso_file(name, "");
      file.data = read_file(path.string());
      out.push_back(std::move(file));
    }
  }
  return out;
}

namespace {

std::string absolute(const std::string& path) { return std::filesystem::absolute(path).string(); }

// The tool's error output when it failed, else the empty text.
std::string tool_error(const std::vector<std::string>& argv) {
  ProcessResult result = run_tool(argv);
  if (result.exit_code == 0) return {};
  // The error text starts with the tool name and its exit code.
  return argv[0] + " failed (" + std::to_string(result.exit_code) + "): " + result.err;
}

}  // namespace

std::string make_xorriso_image(const std::string& tree, const std::string& iso) {
  return tool_error({"xorriso", "-outdev", absolute(iso), "-rockridge", "off", "-joliet", "on", "-padding", "0", "-map",
                     absolute(tree), "/", "-commit"});
}

std::string make_genisoimage(const std::string& tree, const std::string& iso, bool joliet) {
  std::vector<std::string> argv = {"genisoimage", "-quiet"};
  if (joliet) argv.insert(argv.end(), {"-J", "-joliet-long"});
  argv.insert(argv.end(), {"-o", absolute(iso), absolute(tree)});
  return tool_error(argv);
}

std::string osirrox_extract(const std::string& iso, const std::string& image_folder, const std::string& out) {
  std::string error = tool_error({"osirrox", "-indev", absolute(iso), "-extract", image_folder, absolute(out)});
  namespace fs = std::filesystem;
  std::error_code ec;
  // Owner read and write are added to every extracted entry, plus exec on folders, so the
  // extracted tree can be read and removed afterwards.
  fs::permissions(out, fs::perms::owner_all, fs::perm_options::add, ec);
  for (auto it = fs::recursive_directory_iterator(out, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    fs::permissions(it->path(), fs::perms::owner_read | fs::perms::owner_write |
                                    (it->is_directory() ? fs::perms::owner_exec : fs::perms::none),
                    fs::perm_options::add, ec);
  return error;
}

}  // namespace torvane::test
