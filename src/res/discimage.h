#pragma once
// CD images (raw 2352-byte or plain 2048-byte sectors, ISO 9660 with Joliet):
// the CD's "Data" folder is unpacked once into the disc folder.
//
// The reader works over a SectorSource (an image file read at offsets, or
// bytes in memory) and writes through a DiscWriter (the file system, or a
// recording stand-in), so the whole walk can run on an in-memory image.

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "res/byte_cursor.h"

namespace torvane {

inline constexpr std::size_t kDiscSectorBytes = 2048;
inline constexpr std::size_t kRawSectorBytes = 2352;
// Directory levels below the Data folder that are unpacked; a normal CD has
// at most eight.
inline constexpr int kMaxDiscDepth = 32;

// Bytes of an image, read at offsets.
class SectorSource {
 public:
  virtual ~SectorSource() = default;
  // Reads exactly out.size() bytes at offset; false on a short read.
  virtual bool read_at(std::uint64_t offset, std::span<std::uint8_t> out) = 0;
  virtual std::uint64_t size() const = 0;
  // Why the last read that failed did ("Input/output error").
  virtual std::string read_error() const { return "a read failed"; }
};

// An image file; none when it cannot be opened, and `error` says why
// (ReadableFile).
std::unique_ptr<SectorSource> open_file_source(const std::string& path, std::string& error);

// One file being written, a piece at a time. Each step gives why it failed
// (the system's reason, "File too large"), or the empty text.
class DiscFile {
 public:
  virtual ~DiscFile() = default;
  // Appends bytes to the file.
  virtual std::string append(Bytes bytes) = 0;
  // Ends the file; a failure means its bytes may not all be in it.
  virtual std::string finish() = 0;
};

// Where unpacked folders and files go.
class DiscWriter {
 public:
  virtual ~DiscWriter() = default;
  // Creates a folder with its missing parents.
  virtual void make_folder(const std::string& path) = 0;
  // Creates or replaces a file for writing; null when it cannot, and `why`
  // says why.
  virtual std::unique_ptr<DiscFile> create_file(const std::string& path, std::string& why) = 0;
  // Removes a file if it exists.
  virtual void remove_file(const std::string& path) = 0;
};

// The real file system.
DiscWriter& file_system_writer();

// One ISO 9660 directory: its first sector and its size in bytes.
struct IsoDirectory {
  std::uint32_t extent = 0;
  std::uint32_t size = 0;
};

// An open image for one unpack.
struct DiscImage {
  std::unique_ptr<SectorSource> file;
  // Raw 2352-byte sectors, else plain 2048-byte ones.
  bool raw = false;
  // Names come from a Joliet descriptor (UCS-2), else the primary one.
  bool joliet = false;
  DiscWriter* writer = &file_system_writer();
  // Directory extents walked in this unpack (a looping tree is cut there).
  std::set<std::uint32_t> visited;
  // File bytes this unpack may still write: many file records sharing one
  // extent cannot fill the disk.
  std::uint64_t write_budget = 0;
  // Why the budget is what it is, for the message when it runs out.
  std::string budget_reason;
  // Sectors on their way from the image, reused from read to read.
  std::vector<std::uint8_t> buffer;
  // Messages name `shown_root` where the files actually go below `work_root`
  // (the temporary folder that becomes the disc folder).
  std::string work_root;
  std::string shown_root;
};

// The most a CD holds: 100 minutes of 75 sectors a second, longer than any
// disc that was made.
inline constexpr std::uint64_t kMaxDiscBytes = std::uint64_t{100} * 60 * 75 * kDiscSectorBytes;

// Wraps a source, telling raw images by the sync pattern of their first bytes.
// The write budget is the image's size or kMaxDiscBytes, the smaller: the
// files of a CD never hold more than the disc or its image.
DiscImage open_disc_image(std::unique_ptr<SectorSource> source);

// The 2048 user bytes of one sector. A raw sector without the sync pattern
// reads as zeros. False when the sector cannot be read.
bool read_disc_sector(DiscImage& image, std::uint32_t sector, std::span<std::uint8_t, kDiscSectorBytes> out);

// The largest directory read: a CD holds at most some 360000 sectors, and a
// directory of that many files takes a few megabytes.
inline constexpr std::uint32_t kMaxDiscDirectoryBytes = std::uint32_t{32} << 20;

// A directory's data: exactly `size` bytes from `first_sector` on; none when
// any sector lies past the end of the image or cannot be read, or it is
// larger than kMaxDiscDirectoryBytes (checked before allocating).
std::optional<std::vector<std::uint8_t>> read_disc_extent(DiscImage& image, std::uint32_t first_sector,
                                                          std::uint32_t size);
// The same bytes appended to a file a few dozen sectors at a time; why not
// all of them are there when a sector lies past the end of the image
// (checked before anything is written) or cannot be read, or a write fails;
// empty when they are.
std::string copy_disc_extent(DiscImage& image, std::uint32_t first_sector, std::uint32_t size, DiscFile& out);

// The file name of a directory record (Latin-1, or UCS-2 big-endian under
// Joliet with units above U+00FF as "_"), without the ";" version suffix
// and one trailing ".". The record must hold its whole name.
std::string iso_entry_name(Bytes record, bool joliet);

// True for names that may be written below a folder: not empty, not "." or
// "..", and without "/", "\" or control characters.
bool is_safe_entry_name(std::string_view name);

// Reads the volume descriptors and the root, and finds the CD's Data folder.
// Sets image.joliet. Empty on success, else the message for the user.
std::string find_data_folder(DiscImage& image, const std::string& image_path, IsoDirectory& data);

// Writes one directory's files and, recursively, its subdirectories into
// `target`; `depth` counts the levels below the Data folder. No file larger
// than the game reads (kMaxGameFileBytes) is written, nor more bytes in all
// than the write budget. Empty on success, else the message for the user
// ("cannot unpack {name} into {folder}: {reason}").
std::string unpack_iso_dir(DiscImage& image, std::uint32_t extent, std::uint32_t size, const std::string& target,
                           std::uint64_t& file_count, int depth = 0);

// Unpacks the image's Data folder into `disc_folder` unless that folder
// already holds "spel.dat". The files go into a temporary sibling folder that
// becomes `disc_folder` only when everything was written. One unpack into a
// folder runs at a time: a second start waits for the first (the temporary
// folder is locked) and then finds its files. Empty on success, else the
// message to show.
std::string unpack_disc_once(const std::string& image_path, const std::string& disc_folder);

}  // namespace torvane
