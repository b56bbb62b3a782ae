#pragma once
// ISO 9660 CD images built in code: whole trees with a primary and a Joliet
// descriptor, and the pieces (records, descriptors, directories) to put
// together damaged or hostile images by hand. Also the raw 2352-byte sector
// form of an image, and a snapshot of a folder tree for comparing unpacks.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "res/discimage.h"

namespace torvane::test {

inline constexpr std::size_t kIsoSector = 2048;
// The first sector after the descriptors: where iso_with_data puts the root.
inline constexpr std::uint32_t kIsoRootSector = 20;

// An image held in memory, read at offsets as an image file is (the bytes
// must outlive the source).
std::unique_ptr<SectorSource> memory_source(Bytes bytes);

struct IsoExtent {
  std::uint32_t extent = 0;
  std::uint32_t size = 0;
};

// A directory record with the given name bytes (Latin-1, or UCS-2 big-endian
// for Joliet). A record length of 0 means the natural one (33 + name, even).
std::vector<std::uint8_t> iso_record(std::uint32_t extent, std::uint32_t size, bool directory,
                                     std::string_view name_bytes, std::uint8_t record_length = 0);
// The UCS-2 big-endian bytes of a UTF-8 text (code points up to U+FFFF).
std::string ucs2be(std::string_view utf8);

enum class IsoDescriptor { Primary, Joliet, SupplementaryNotJoliet, Terminator };
std::vector<std::uint8_t> iso_descriptor(IsoDescriptor kind, IsoExtent root = {}, std::uint32_t volume_sectors = 0);

// An image grown sector by sector: sectors 0-15 are the system area and 16-19
// hold up to four descriptors; everything added goes after them.
class IsoImage {
 public:
  IsoImage();
  // Appends bytes padded to whole sectors; returns the first sector.
  std::uint32_t add(const std::vector<std::uint8_t>& bytes);
  // Appends a directory: its own and its parent's records, then these
  // records, each sector filled only with records that fit whole.
  IsoExtent add_directory(const std::vector<std::vector<std::uint8_t>>& records);
  // Writes a descriptor into sector 16 + slot (slot 0..3).
  void set_descriptor(int slot, const std::vector<std::uint8_t>& descriptor);
  std::uint32_t sectors() const { return static_cast<std::uint32_t>(bytes_.size() / kIsoSector); }
  std::vector<std::uint8_t>& bytes() { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
};

// A file or folder of a tree to build an image from.
struct IsoNode {
  std::string name;  // UTF-8, the Joliet name
  // Name bytes in the primary tree; empty: `name` upper-cased (A-Z) in
  // Latin-1, with ";1" appended for files.
  std::string primary_name;
  bool directory = false;
  std::vector<std::uint8_t> data;
  std::vector<IsoNode> children;
};
IsoNode iso_file(std::string name, std::string_view text, std::string primary_name = {});
IsoNode iso_dir(std::string name, std::vector<IsoNode> children, std::string primary_name = {});

struct IsoLayout {
  bool primary = true;
  bool joliet = true;
  // The Joliet descriptor comes before the primary one.
  bool joliet_first = false;
};

using IsoRecords = std::vector<std::vector<std::uint8_t>>;
// Adds the files and folders of a tree to an image; the records of its top
// level, for a directory still to be added.
IsoRecords add_iso_records(IsoImage& image, const std::vector<IsoNode>& nodes, bool joliet);

// An image whose root (at sector kIsoRootSector) holds only a folder "Data"
// with the records that `data_records` gives (it may add to the image). The
// size in the Data record can be given instead of the directory's own.
std::vector<std::uint8_t> iso_with_data(const std::function<IsoRecords(IsoImage&)>& data_records, bool joliet = true,
                                        std::optional<std::uint32_t> data_size = std::nullopt);

// A whole image of the tree below a root with these children.
std::vector<std::uint8_t> build_iso(const std::vector<IsoNode>& root_children, const IsoLayout& layout = {});

// Every 2048-byte sector as a raw 2352-byte CD sector of mode 1 or mode 2
// form 1 (sync, BCD address, mode, user data, zero EDC/ECC).
std::vector<std::uint8_t> to_raw_sectors(const std::vector<std::uint8_t>& iso, int mode);

// Every file (its bytes) and folder (none) below a folder, by relative path.
using TreeSnapshot = std::map<std::string, std::optional<std::vector<std::uint8_t>>>;
TreeSnapshot read_tree(const std::string& folder);

// The files and folders below a folder as image nodes.
std::vector<IsoNode> iso_tree_of(const std::string& folder);

// Images made and read by the Debian tools. Each returns the tool's error
// output when it failed, else the empty text.
// xorriso: Joliet names, no Rock Ridge, the tree at the image's root.
std::string make_xorriso_image(const std::string& tree, const std::string& iso);
// genisoimage: strict 8.3 primary names, with long Joliet names or none.
std::string make_genisoimage(const std::string& tree, const std::string& iso, bool joliet);
// osirrox: extracts a folder of the image (made writable, so it can be removed).
std::string osirrox_extract(const std::string& iso, const std::string& image_folder, const std::string& out);

}  // namespace torvane::test
