#pragma once
// A synthetic game folder, built in code: "spel.dat", the menu archive
// "MenuData/MenuRcs", the race archive "rcs", INI files and whatever a test
// adds. Later features add their own files through add_file / add_*_entry.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace torvane::test {

struct ArchiveItem {
  std::string name;
  std::vector<std::uint8_t> data;
};

// The ".IND" bytes for items laid out one after another in the ".IMG".
std::vector<std::uint8_t> archive_index(const std::vector<ArchiveItem>& items);
// The ".IMG" bytes: the items' data one after another.
std::vector<std::uint8_t> archive_data(const std::vector<ArchiveItem>& items);
// Writes "{base}.IND" and "{base}.IMG" (the base may hold folders).
void write_archive(const std::string& base, const std::vector<ArchiveItem>& items, std::string_view ind_ext = ".IND",
                   std::string_view img_ext = ".IMG");

struct GameFolderOptions {
  // Name of the subfolder holding the game files ("" puts them in the root).
  std::string data_subfolder;
  // Spellings on disk.
  std::string spel_dat = "spel.dat";
  std::string menu_data = "MenuData";
  bool with_menu_archive = true;
  bool with_race_archive = true;
};

class GameFolder {
 public:
  explicit GameFolder(std::string root, GameFolderOptions options = {});

  // The folder that holds spel.dat.
  std::string game_dir() const;
  const std::string& root() const { return root_; }

  void add_file(const std::string& relative, std::vector<std::uint8_t> bytes);
  void add_text(const std::string& relative, std::string_view text);
  // Sets one key of an INI file added so far (the file is made when
  // missing), so several fixtures can fill sections of the same file.
  void set_ini_value(const std::string& relative, std::string_view section, std::string_view key,
                     std::string_view value);
  void add_rcs_entry(const std::string& name, std::vector<std::uint8_t> bytes);
  void add_menu_entry(const std::string& name, std::vector<std::uint8_t> bytes);

  // Writes everything added so far (and the fixed files) to disk.
  void write() const;

 private:
  std::string root_;
  GameFolderOptions options_;
  std::map<std::string, std::vector<std::uint8_t>> files_;
  std::vector<ArchiveItem> rcs_;
  std::vector<ArchiveItem> menu_;
};

}  // namespace torvane::test
