/*
 * Stages the files of a fake game folder in memory and writes them to disk in one go. Plain files
 * and INI files are kept in a map keyed by path relative to game_dir(). Race and menu entries are
 * kept in two ordered lists, and each list becomes an archive pair: an index file plus a data
 * file. Nothing touches the disk until write(), which can be called again to rewrite the same
 * tree.
 */
#include "support/game_folder.h"

#include <filesystem>

#include "plix/inifile.h"
#include "support/bytes.h"

namespace torvane::test {

// The index starts with the item count as u16. Each item then takes a 16-byte fixed name, a zero
// u32 and the u32 offset of its data in the data file. For items of 10 and 5 bytes the offsets are
// 0 and 10. Sizes are not stored, and more than 65535 items wraps the count.
std::vector<std::uint8_t> archive_index(const std::vector<ArchiveItem>& items) {
  ByteWriter w;
  w.u16(static_cast<std::uint16_t>(items.size()));
  std::uint32_t offset = 0;
  for (const auto& item : items) {
    w.fixed(item.name, 16).u32(0).u32(offset);
    offset += static_cast<std::uint32_t>(item.data.size());
  }
  return w.bytes();
}

std::vector<std::uint8_t> archive_data(const std::vector<ArchiveItem>& items) {
  std::vector<std::uint8_t> img;
  for (const auto& item : items) img.insert(img.end(), item.data.begin(), item.data.end());
  return img;
}

void write_archive(const std::string& base, const std::vector<ArchiveItem>& items, std::string_view ind_ext,
                   std::string_view img_ext) {
  write_file(base + std::string(ind_ext), archive_index(items));
  write_file(base + std::string(img_ext), archive_data(items));
}

GameFolder::GameFolder(std::string root, GameFolderOptions options)
    : root_(std::move(root)), options_(std::move(options)) {}

std::string GameFolder::game_dir() const {
  // An empty subfolder name makes the root itself the game folder.
  return options_.data_subfolder.empty() ? root_ : root_ + "/" + options_.data_subfolder;
}

void GameFolder::add_file(const std::string& relative, std::vector<std::uint8_t> bytes) {
  files_[relative] = std::move(bytes);
}

void GameFolder::add_text(const std::string& relative, std::string_view text) {
  add_file(relative, std::vector<std::uint8_t>(text.begin(), text.end()));
}

void GameFolder::set_ini_value(const std::string& relative, std::string_view section, std::string_view key,
                               std::string_view value) {
  Ini ini;
  // Existing bytes are parsed first so keys set earlier, or a file given through add_file, survive
  // the new key.
  if (auto it = files_.find(relative); it != files_.end()) ini.parse(it->second);
  ini.set(section, key, value);
  files_[relative] = ini.serialize();
}

void GameFolder::add_rcs_entry(const std::string& name, std::vector<std::uint8_t> bytes) {
  rcs_.push_back({name, std::move(bytes)});
}

void GameFolder::add_menu_entry(const std::string& name, std::vector<std::uint8_t> bytes) {
  menu_.push_back({name, std::move(bytes)});
}

void GameFolder::write() const {
  std::string dir = game_dir();
  std::filesystem::create_directories(dir);
  write_text(dir + "/" + options_.spel_dat, "torvane test data\n");
  if (options_.with_menu_archive) write_archive(dir + "/" + options_.menu_data + "/MenuRcs", menu_);
  if (options_.with_race_archive) write_archive(dir + "/rcs", rcs_);
  // The map files go last, in path order, so one whose path matches spel.dat or an archive file
  // overwrites it.
  for (const auto& [relative, bytes] : files_) write_file(dir + "/" + relative, bytes);
}

}  // namespace torvane::test
