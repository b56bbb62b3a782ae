#include "res/discimage.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

#include <fmt/core.h>

#include "res/files.h"
#include "res/output.h"
#include "res/text.h"

namespace fs = std::filesystem;

namespace torvane {

namespace {

constexpr std::size_t kRecordHeaderBytes = 33;
constexpr std::uint32_t kFirstDescriptor = 16;
constexpr std::uint32_t kLastDescriptor = 31;
constexpr std::size_t kRootRecordOffset = 156;
constexpr std::uint8_t kDirectoryFlag = 2;
constexpr std::array<std::uint8_t, 12> kSync = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
const char* const kDirectoriesUnreadable = "cannot read the disc's directories";
// Sectors fetched by one read of an extent: 75 KB raw, 128 KB plain.
constexpr std::uint64_t kRawSectorsPerRead = 32;
constexpr std::uint64_t kPlainSectorsPerRead = 64;

std::string system_reason(int error) { return std::system_category().message(error); }

// The first out.size() user bytes of a raw sector: at offset 16 for mode 1,
// 24 for the other modes; zeros when the sync pattern is missing.
void raw_user_data(std::span<const std::uint8_t, kRawSectorBytes> raw, std::span<std::uint8_t> out) {
  if (!std::equal(kSync.begin(), kSync.end(), raw.begin())) {
    std::fill(out.begin(), out.end(), std::uint8_t{0});
    return;
  }
  std::size_t user = raw[15] == 1 ? 16 : 24;
  std::copy_n(raw.begin() + static_cast<std::ptrdiff_t>(user), out.size(), out.begin());
}

class FileSource final : public SectorSource {
 public:
  FileSource(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
  ~FileSource() override { ::close(fd_); }
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;

  bool read_at(std::uint64_t offset, std::span<std::uint8_t> out) override {
    std::size_t done = 0;
    while (done < out.size()) {
      ssize_t got = ::pread(fd_, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        // Cut short since it was opened, or the system's reason.
        error_ = got < 0 ? system_reason(errno) : "it ends early";
        return false;
      }
      done += static_cast<std::size_t>(got);
    }
    return true;
  }
  std::uint64_t size() const override { return size_; }
  std::string read_error() const override { return error_; }

 private:
  int fd_;
  std::uint64_t size_;
  std::string error_;
};

class FileSystemFile final : public DiscFile {
 public:
  explicit FileSystemFile(int fd) : fd_(fd) {}
  ~FileSystemFile() override {
    if (fd_ >= 0) ::close(fd_);
  }
  FileSystemFile(const FileSystemFile&) = delete;
  FileSystemFile& operator=(const FileSystemFile&) = delete;

  std::string append(Bytes bytes) override {
    if (fd_ < 0) return system_reason(EBADF);
    std::size_t done = 0;
    while (done < bytes.size()) {
      ssize_t put = ::write(fd_, bytes.data() + done, bytes.size() - done);
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) return system_reason(put < 0 ? errno : EIO);
      done += static_cast<std::size_t>(put);
    }
    return {};
  }
  std::string finish() override {
    const int fd = std::exchange(fd_, -1);
    if (fd < 0) return system_reason(EBADF);
    return ::close(fd) == 0 ? std::string() : system_reason(errno);
  }

 private:
  int fd_;
};

class FileSystemWriter final : public DiscWriter {
 public:
  void make_folder(const std::string& path) override {
    std::error_code ec;
    fs::create_directories(path, ec);
  }
  std::unique_ptr<DiscFile> create_file(const std::string& path, std::string& why) override {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
      why = system_reason(errno);
      return nullptr;
    }
    return std::make_unique<FileSystemFile>(fd);
  }
  void remove_file(const std::string& path) override {
    std::error_code ec;
    if (!fs::is_directory(path, ec)) fs::remove(path, ec);
  }
};

// Hands the user data of an extent to take(bytes) in order, a few dozen
// sectors at a time. Why not all of them went: a sector lies past the end of
// the image (checked before the first read, so a size field of 4 GiB in a
// small image costs nothing), a read fails or take says why it failed.
template <class Take>
std::string read_extent_pieces(DiscImage& image, std::uint32_t first_sector, std::uint32_t size, Take&& take) {
  const std::uint64_t sectors = (std::uint64_t{size} + kDiscSectorBytes - 1) / kDiscSectorBytes;
  const std::uint64_t sector_bytes = image.raw ? kRawSectorBytes : kDiscSectorBytes;
  const auto end = checked_mul(std::uint64_t{first_sector} + sectors, sector_bytes);
  if (!end || *end > image.file->size()) return "it lies past the end of the image";
  if (sectors == 0) return {};
  const auto unreadable = [&] { return "cannot read the image: " + image.file->read_error(); };

  const std::uint64_t chunk_sectors = std::min(sectors, image.raw ? kRawSectorsPerRead : kPlainSectorsPerRead);
  const std::uint64_t user_bytes = chunk_sectors * kDiscSectorBytes;
  const std::uint64_t need = image.raw ? chunk_sectors * kRawSectorBytes + user_bytes : user_bytes;
  if (image.buffer.size() < need) image.buffer.resize(need);
  const std::span<std::uint8_t> user(image.buffer.data(), user_bytes);
  for (std::uint64_t done = 0; done < sectors; done += chunk_sectors) {
    const std::uint64_t count = std::min(chunk_sectors, sectors - done);
    const std::uint64_t at = done * kDiscSectorBytes;
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(count * kDiscSectorBytes, size - at));
    if (!image.raw) {
      // Plain sectors follow one another: the piece is one run of bytes.
      if (!image.file->read_at(std::uint64_t{first_sector} * kDiscSectorBytes + at, user.first(want))) {
        return unreadable();
      }
    } else {
      const std::span<std::uint8_t> raw(image.buffer.data() + user_bytes, count * kRawSectorBytes);
      if (!image.file->read_at((first_sector + done) * kRawSectorBytes, raw)) return unreadable();
      for (std::uint64_t k = 0; k * kDiscSectorBytes < want; ++k) {
        const std::size_t take_bytes = std::min<std::size_t>(kDiscSectorBytes, want - k * kDiscSectorBytes);
        raw_user_data(raw.subspan(k * kRawSectorBytes).first<kRawSectorBytes>(),
                      user.subspan(k * kDiscSectorBytes, take_bytes));
      }
    }
    if (std::string why = take(Bytes(user.first(want))); !why.empty()) return why;
  }
  return {};
}

// Calls visit(record) for every record of a directory's data that has a name
// other than the directory's own and its parent's; visit returns false to
// stop. A record length of 0 moves on to the next sector. False when a record
// runs past the end of the data.
template <class Visit>
bool walk_records(Bytes data, Visit&& visit) {
  std::uint64_t offset = 0;
  while (offset < data.size()) {
    std::uint8_t length = data[offset];
    if (length == 0) {
      offset = (offset / kDiscSectorBytes + 1) * kDiscSectorBytes;
      continue;
    }
    ByteCursor cursor(data, offset);
    if (!cursor.has(kRecordHeaderBytes)) return false;
    std::uint8_t name_length = data[offset + 32];
    if (!cursor.has(kRecordHeaderBytes + name_length)) return false;
    Bytes record = data.subspan(offset, kRecordHeaderBytes + name_length);
    offset += length;
    if (name_length == 0) continue;
    if (name_length == 1 && (record[33] == 0 || record[33] == 1)) continue;
    if (!visit(record)) return true;
  }
  return true;
}

IsoDirectory record_extent(Bytes record) {
  ByteCursor cursor(record, 2);
  IsoDirectory out;
  out.extent = cursor.u32le();
  cursor.seek(10);
  out.size = cursor.u32le();
  return out;
}

bool is_directory_record(Bytes record) { return record.size() > 25 && (record[25] & kDirectoryFlag) != 0; }

bool is_joliet_escape(Bytes descriptor) {
  return descriptor[88] == 0x25 && descriptor[89] == 0x2F &&
         (descriptor[90] == 0x40 || descriptor[90] == 0x43 || descriptor[90] == 0x45);
}

// The folder as the user should see it in a message.
std::string shown_folder(const DiscImage& image, const std::string& folder) {
  if (image.work_root.empty() || folder.compare(0, image.work_root.size(), image.work_root) != 0) return folder;
  return image.shown_root + folder.substr(image.work_root.size());
}

}  // namespace

std::unique_ptr<SectorSource> open_file_source(const std::string& path, std::string& error) {
  ReadableFile file(path);
  if (!file) {
    error = file.error();
    return nullptr;
  }
  const std::uint64_t size = file.size();
  return std::make_unique<FileSource>(file.release(), size);
}

DiscWriter& file_system_writer() {
  static FileSystemWriter writer;
  return writer;
}

DiscImage open_disc_image(std::unique_ptr<SectorSource> source) {
  DiscImage image;
  image.file = std::move(source);
  std::array<std::uint8_t, kSync.size()> head{};
  image.raw = image.file->read_at(0, head) && head == kSync;
  const std::uint64_t size = image.file->size();
  image.write_budget = std::min(size, kMaxDiscBytes);
  image.budget_reason = size < kMaxDiscBytes
                            ? fmt::format("the files come to more than the image's own {} bytes", size)
                            : fmt::format("the files come to more than a CD holds ({} bytes)", kMaxDiscBytes);
  return image;
}

bool read_disc_sector(DiscImage& image, std::uint32_t sector, std::span<std::uint8_t, kDiscSectorBytes> out) {
  if (!image.raw) return image.file->read_at(std::uint64_t{sector} * kDiscSectorBytes, out);
  std::array<std::uint8_t, kRawSectorBytes> raw{};
  if (!image.file->read_at(std::uint64_t{sector} * kRawSectorBytes, raw)) return false;
  raw_user_data(raw, out);
  return true;
}

std::optional<std::vector<std::uint8_t>> read_disc_extent(DiscImage& image, std::uint32_t first_sector,
                                                          std::uint32_t size) {
  // A sparse image of many gigabytes holds room for a directory of 4 GiB.
  if (size > kMaxDiscDirectoryBytes) return std::nullopt;
  std::vector<std::uint8_t> out;
  const std::string why = read_extent_pieces(image, first_sector, size, [&](Bytes piece) {
    if (out.empty()) out.reserve(size);
    out.insert(out.end(), piece.begin(), piece.end());
    return std::string();
  });
  if (!why.empty()) return std::nullopt;
  return out;
}

std::string copy_disc_extent(DiscImage& image, std::uint32_t first_sector, std::uint32_t size, DiscFile& out) {
  return read_extent_pieces(image, first_sector, size, [&](Bytes piece) { return out.append(piece); });
}

std::string iso_entry_name(Bytes record, bool joliet) {
  ByteCursor cursor(record, 32);
  std::uint8_t length = cursor.u8();
  Bytes name = cursor.bytes(std::min<std::uint64_t>(length, cursor.remaining()));
  std::string text;
  if (joliet) {
    std::string latin1;
    for (std::size_t i = 0; i + 1 < name.size(); i += 2)
      latin1.push_back(name[i] != 0 ? '_' : static_cast<char>(name[i + 1]));
    text = latin1_to_string(std::string_view(latin1));
  } else {
    text = latin1_to_string(name);
  }
  if (auto semicolon = text.find(';'); semicolon != std::string::npos) text.resize(semicolon);
  if (!text.empty() && text.back() == '.') text.pop_back();
  return text;
}

bool is_safe_entry_name(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    auto c = static_cast<unsigned char>(name[i]);
    if (c < 0x20 || c == 0x7F || c == '/' || c == '\\') return false;
    // U+0080..U+009F, the second set of control characters.
    if (c == 0xC2 && i + 1 < name.size() && static_cast<unsigned char>(name[i + 1]) < 0xA0) return false;
  }
  return true;
}

std::string find_data_folder(DiscImage& image, const std::string& image_path, IsoDirectory& data) {
  std::optional<IsoDirectory> root;
  std::array<std::uint8_t, kDiscSectorBytes> sector{};
  for (std::uint32_t s = kFirstDescriptor; s <= kLastDescriptor; ++s) {
    if (!read_disc_sector(image, s, sector)) break;
    if (sector[0] == 255 || std::memcmp(sector.data() + 1, "CD001", 5) != 0) break;
    Bytes root_record = Bytes(sector).subspan(kRootRecordOffset, 34);
    if (sector[0] == 2 && is_joliet_escape(sector)) {
      image.joliet = true;
      root = record_extent(root_record);
    } else if (sector[0] == 1 && !root) {
      root = record_extent(root_record);
    }
  }
  if (!root) return fmt::format("{}: not an ISO 9660 CD image", image_path);

  auto root_data = read_disc_extent(image, root->extent, root->size);
  if (!root_data) return fmt::format("cannot read {}", image_path);
  bool found = false;
  bool whole = walk_records(*root_data, [&](Bytes record) {
    if (!is_directory_record(record) || !equals_ignore_ascii_case(iso_entry_name(record, image.joliet), "data"))
      return true;
    data = record_extent(record);
    found = true;
    return false;
  });
  if (!whole) return kDirectoriesUnreadable;
  if (!found) return fmt::format("{}: no Data folder (is this the Torvane CD?)", image_path);
  // A directory that points back at the root is not walked.
  image.visited.insert(root->extent);
  return {};
}

std::string unpack_iso_dir(DiscImage& image, std::uint32_t extent, std::uint32_t size, const std::string& target,
                           std::uint64_t& file_count, int depth) {
  auto data = read_disc_extent(image, extent, size);
  if (!data) return kDirectoriesUnreadable;
  image.visited.insert(extent);
  image.writer->make_folder(target);

  std::string message;
  bool whole = walk_records(*data, [&](Bytes record) {
    std::string name = iso_entry_name(record, image.joliet);
    if (!is_safe_entry_name(name)) return true;
    IsoDirectory where = record_extent(record);
    std::string path = join_path(target, name);
    if (is_directory_record(record)) {
      // Loops and absurdly deep trees are cut off.
      if (depth >= kMaxDiscDepth || image.visited.count(where.extent) != 0) return true;
      message = unpack_iso_dir(image, where.extent, where.size, path, file_count, depth + 1);
      return message.empty();
    }
    // The file's bytes go straight from the image to the file.
    std::string why;
    if (where.size > kMaxGameFileBytes) {
      why = fmt::format("{}; the game reads no file larger than {} bytes", too_large_reason(where.size),
                        kMaxGameFileBytes);
    } else if (where.size > image.write_budget) {
      why = image.budget_reason;
    } else {
      image.write_budget -= where.size;
      if (std::unique_ptr<DiscFile> file = image.writer->create_file(path, why)) {
        why = copy_disc_extent(image, where.extent, where.size, *file);
        std::string finished = file->finish();
        if (why.empty()) why = std::move(finished);
      }
    }
    if (!why.empty()) {
      image.writer->remove_file(path);
      message = fmt::format("cannot unpack {} into {}: {}", name, shown_folder(image, target), why);
      return false;
    }
    ++file_count;
    return true;
  });
  if (!message.empty()) return message;
  if (!whole) return kDirectoriesUnreadable;
  return {};
}

namespace {

// The unpack's temporary folder `work`, made when it is missing and locked by
// `fd` (a folder and its lock outlive no process: a killed unpack leaves
// the folder to be emptied by the next). While another start holds it, this
// one says so and waits; the folder it then holds must still be the one of
// that name (the other start made it the disc folder, or removed it). Why it
// cannot be had, or empty. A file system without locks is used without.
std::string take_work_folder(const std::string& work, const std::string& disc_folder, int& fd) {
  bool told = false;
  for (;;) {
    if (::mkdir(work.c_str(), 0777) != 0 && errno != EEXIST) return system_reason(errno);
    fd = ::open(work.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      if (errno == ENOENT) continue;
      if (errno != ENOTDIR && errno != ELOOP) return system_reason(errno);
      // A file or a link by that name is no unpack's.
      if (::unlink(work.c_str()) != 0 && errno != ENOENT) return system_reason(errno);
      continue;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      if (errno != EWOULDBLOCK) return {};
      if (!told) print_err("waiting for another start that unpacks into {}\n", disc_folder);
      told = true;
      int locked = 0;
      do {
        locked = ::flock(fd, LOCK_EX);
      } while (locked != 0 && errno == EINTR);
      if (locked != 0) return {};
    }
    struct stat held {}, named {};
    if (::fstat(fd, &held) == 0 && ::lstat(work.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
        held.st_ino == named.st_ino) {
      return {};
    }
    ::close(fd);
    fd = -1;
  }
}

// Removes everything inside a folder, leaving the folder.
void empty_folder(const std::string& folder) {
  std::error_code ec;
  std::vector<fs::path> entries;
  for (fs::directory_iterator it(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    entries.push_back(it->path());
  }
  for (const fs::path& entry : entries) fs::remove_all(entry, ec);
}

// Closes a descriptor when it goes.
struct Descriptor {
  int fd = -1;
  Descriptor() = default;
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

std::string unpack_disc_once(const std::string& image_path, const std::string& disc_folder) {
  if (!resolve_path_nocase(disc_folder, "spel.dat").empty()) return {};
  std::string why;
  auto source = open_file_source(image_path, why);
  if (!source) return fmt::format("cannot open {}: {}", image_path, why);
  DiscImage image = open_disc_image(std::move(source));
  IsoDirectory data;
  if (std::string message = find_data_folder(image, image_path, data); !message.empty()) return message;

  // The files go into a sibling folder first, so that a failed unpack never
  // looks like a finished one.
  std::string folder = disc_folder;
  while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
  const std::string work = folder + ".unpacking";
  const auto failed = [&](const std::string& reason) {
    return fmt::format("cannot unpack {} into {}: {}", image_path, disc_folder, reason);
  };
  std::error_code ec;
  fs::create_directories(fs::path(work).parent_path(), ec);
  Descriptor lock;
  if (std::string reason = take_work_folder(work, disc_folder, lock.fd); !reason.empty()) return failed(reason);
  // Another start may have unpacked it while this one waited.
  if (!resolve_path_nocase(disc_folder, "spel.dat").empty()) {
    fs::remove_all(work, ec);
    return {};
  }
  empty_folder(work);
  image.work_root = work;
  image.shown_root = folder;

  print_err("unpacking {} into {} (once)\n", image_path, disc_folder);
  std::uint64_t count = 0;
  std::string message = unpack_iso_dir(image, data.extent, data.size, work, count);
  if (message.empty()) {
    // Whatever is in the disc folder is a leftover without spel.dat.
    fs::remove_all(folder, ec);
    fs::rename(work, folder, ec);
    if (ec) message = failed(ec.message());
  }
  if (!message.empty()) {
    fs::remove_all(work, ec);
    return message;
  }
  print_err("unpacked {} files\n", count);
  return {};
}

}  // namespace torvane
