#pragma once
// Players and their save files "SaveGame{n}.KVT" (slots 0..9) in the save
// folder. The file holds one progress record per tour character; that count
// comes from the game tables, the file does not store it.

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "plix/inifile.h"
#include "res/byte_cursor.h"
#include "res/files.h"

namespace torvane {

// The progress of one tour character of one player.
struct TourProgress {
  std::int32_t stage = 0;  // position in the tour track list to qualify on next
  std::int32_t money = 0;
  std::int32_t turbo_oil = 0;                  // 0..100
  std::array<std::uint8_t, 5> tuneups{};       // bought for the next race
  bool operator==(const TourProgress&) const = default;
};

// One player. The member initialisers are the built-in defaults.
struct SaveGame {
  std::string name;  // at most 12 characters
  std::vector<TourProgress> progress;
  std::uint8_t fx_on = 1;
  std::uint8_t music_on = 1;
  std::uint8_t voices_on = 1;
  std::uint8_t show_start_info = 1;
  std::uint8_t alpha_blending = 1;
  std::uint8_t bilinear_filtering = 1;
  std::uint8_t wait_vbl = 0;
  std::uint8_t mipmapping = 0;
  std::int32_t difficulty = 1;
  std::int32_t resolution = 3;
  std::int32_t fx_volume = 50;
  std::int32_t music_volume = 50;
  std::int32_t voices_volume = 100;
  std::int32_t gamma = 0;
  std::int32_t video_spare = 2;
  std::int32_t driver_index = 0;
  std::int32_t render_focus = 1;
  // Windows virtual-key codes: throttle, brake, left, right, turbo,
  // handbrake, horn.
  std::array<std::int32_t, 7> keys{38, 40, 37, 39, 17, 18, 32};
  std::int32_t control_type = 0;  // 0 keyboard, 1 joystick, 2 joypad, 3 wheel
  std::int32_t joy_sensitivity = 50;
  std::int32_t wheel_sensitivity = 50;
  std::int32_t saved_tour_char = 0;
  std::int32_t saved_tour_track = 0;
  std::int32_t saved_quick_char = 0;
  std::int32_t saved_quick_track = 0;
  std::int32_t spare = 0;
  std::uint8_t unlocked = 0;
  // Progress records the file holds beyond the tour characters the game
  // tables know (a file written while "static.ini" listed more of them).
  // Kept as read and written back after the others, so a damaged or changed
  // "static.ini" never costs a player her progress.
  std::vector<TourProgress> extra_progress;

  bool operator==(const SaveGame&) const = default;

  // The built-in defaults with `tour_chars` zeroed progress records, then
  // every value that static.ini [DEFAULTSETTINGS] gives.
  void reset_defaults(const Ini& static_ini, std::int64_t tour_chars);

  // The file's bytes.
  std::vector<std::uint8_t> encode() const;
  // Assigns every field from the bytes (0 past their end) with `tour_chars`
  // progress records. The file may hold another count of records, written
  // while the tables listed more or fewer tour characters: the records it
  // lacks are a new player's, those beyond go to `extra_progress`, and the
  // fields after them are read where the file has them. Bytes that hold no
  // whole count of records are read with `tour_chars` records, ignoring
  // what lies beyond. False for bytes too short for that (shorter than 142
  // bytes, or cut short) that hold no whole count of records either.
  bool decode(Bytes bytes, std::size_t tour_chars);

  // Reads the file into the record; false when decode refuses its bytes. A
  // file that cannot be read (or is larger than kMaxSaveGameFileBytes)
  // leaves the record unchanged.
  bool load(const std::string& path, std::size_t tour_chars);
  // Writes the whole file so that a failed write keeps the old file
  // (write_file_atomic). A record too large for a player file (more tour
  // characters than one holds) is not written: it could not be read back.
  WriteResult write(const std::string& path) const;

  // The name and the second copy of the tour character selection at the
  // file's start; none when the file cannot be read or is shorter than 37
  // bytes.
  static std::optional<std::pair<std::string, std::int32_t>> read_name(const std::string& path);
  static std::optional<std::pair<std::string, std::int32_t>> decode_name(Bytes bytes);
};

// The largest player file read: one holds 142 bytes and 17 for each tour
// character of the game's tables, which list a handful.
inline constexpr std::uint64_t kMaxSaveGameFileBytes = std::uint64_t{1} << 20;

// Bytes of a save file for `tour_chars` tour characters.
std::uint64_t save_game_size(std::size_t tour_chars);

// Why SaveGame::decode with `tour_chars` records refuses a file of this
// many bytes: "the file is too short" below the smallest player file, "the
// file is cut short or added to" for a length shorter than today's format
// that no count of progress records gives; empty for a length it takes.
std::string save_game_size_fault(std::uint64_t size, std::size_t tour_chars);

// The failed saves the player has been told of: each file whose save failed
// and was told, until a save of it succeeds.
struct SaveNotices {
  std::set<std::string> told;
};

// One save of a file of the save folder and how it went.
struct SaveOutcome {
  std::string path;
  WriteResult result;
  // What a failure tells, when it is more than a failed save of the path.
  std::string failure;
};

// Tells the player which of these saves failed: one line each, its
// `failure` or "menu: cannot save {path}: {reason}", on standard error and
// in one message box. A file already told of is left out until a save of it
// succeeds, so a failure that lasts is told once. Nothing when nothing is
// left to tell.
void report_saves(SaveNotices& notices, const std::vector<SaveOutcome>& saves);

// Saves the user's "menu.ini" when that would change its lines
// (Ini::save_if_changed); a failure is told by report_saves. False when the
// save failed.
bool save_user_ini(SaveNotices& notices, const Ini& user_ini, const std::string& path);

// Save slots are 0..9.
constexpr std::int32_t kSaveSlotCount = 10;
bool is_save_slot(std::int32_t slot);

// "SaveGame{slot}.KVT" in the save folder.
std::string save_game_path(const std::string& save_dir, std::int32_t slot);
// The slot has a file (or anything else by that name, readable or not).
bool save_slot_exists(const std::string& save_dir, std::int32_t slot);
// The slots first..end-1 that exist, ascending.
std::vector<std::int32_t> list_save_slots(const std::string& save_dir, std::int32_t first, std::int32_t end);
// The first slot 0..9 without a file, -1 when all are taken.
std::int32_t find_free_save_slot(const std::string& save_dir);

// Where a Delete in the player dialog moves the slot's file until the
// dialog closes: "SaveGame{slot}.KVT.deleted" in the save folder, a name
// that is no slot's and that no clean-up of temporary files takes. A
// rename keeps the file's bytes, mode, owner and links, takes no space, and
// Cancel undoes it with another rename.
std::string set_aside_path(const std::string& save_dir, std::int32_t slot);

// The slot has a player file set aside: a regular file by that name, or a
// link to one. Anything else there (a folder) is no player.
bool set_aside_exists(const std::string& save_dir, std::int32_t slot);

// A player file: a regular file, or a link to one.
bool is_player_file(const std::string& path);

// The entry of a folder that a name gave (a link itself, not what it leads
// to), held open: tells that very file from another put by its name since,
// which cannot take over its identity while it is held, also once it is
// removed. Owns its descriptor.
class HeldEntry {
 public:
  HeldEntry() = default;
  // What the name gives now; nothing held when nothing is there.
  explicit HeldEntry(const std::string& path);
  ~HeldEntry();
  HeldEntry(HeldEntry&& other) noexcept;
  HeldEntry& operator=(HeldEntry&& other) noexcept;
  HeldEntry(const HeldEntry&) = delete;
  HeldEntry& operator=(const HeldEntry&) = delete;

  explicit operator bool() const { return fd_ >= 0; }
  // The name gives this very entry.
  bool is_at(const std::string& path) const;

 private:
  int fd_ = -1;
};

// Removes the temporary files that saves of the player files and of the
// user's "menu.ini" left behind in the save folder when a process was killed
// while it saved.
void remove_stale_save_files(const std::string& save_dir);

}  // namespace torvane
