#include "menu/savegame.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

#include "platform/sys.h"
#include "res/files.h"
#include "res/text.h"

namespace torvane {

namespace {

constexpr std::size_t kNameField = 32;
constexpr std::size_t kMaxNameBytes = 12;
constexpr std::uint64_t kFixedBytes = 142;
constexpr std::uint64_t kProgressBytes = 17;
constexpr std::uint64_t kNameBlockBytes = 1 + kNameField + 4;

// Values that static.ini [DEFAULTSETTINGS] may override.
struct IntSetting {
  const char* key;
  std::int32_t SaveGame::*field;
};
struct FlagSetting {
  const char* key;
  std::uint8_t SaveGame::*field;
};

constexpr IntSetting kIntSettings[] = {
    {"DIFFICULTY", &SaveGame::difficulty},
    {"RESOLUTION", &SaveGame::resolution},
    {"FXVOLUME", &SaveGame::fx_volume},
    {"MUSICVOLUME", &SaveGame::music_volume},
    {"VOICESVOLUME", &SaveGame::voices_volume},
    {"Gamma", &SaveGame::gamma},
    {"DriverIndex", &SaveGame::driver_index},
    {"RenderFocus", &SaveGame::render_focus},
    {"CONTROLTYPE", &SaveGame::control_type},
    {"JOYSENSITIVITY", &SaveGame::joy_sensitivity},
    {"WHEELSENSITIVITY", &SaveGame::wheel_sensitivity},
};
constexpr FlagSetting kFlagSettings[] = {
    {"FXON", &SaveGame::fx_on},
    {"MUSICON", &SaveGame::music_on},
    {"VOICESON", &SaveGame::voices_on},
    {"SHOWSTARTINFO", &SaveGame::show_start_info},
    {"AlphaBlending", &SaveGame::alpha_blending},
    {"BiliniarFiltering", &SaveGame::bilinear_filtering},
    {"WaitVbl", &SaveGame::wait_vbl},
    {"MIPMAPPING", &SaveGame::mipmapping},
};
constexpr const char* kKeyNames[7] = {"UP", "DOWN", "LEFT", "RIGHT", "EXTRA1", "EXTRA2", "EXTRA3"};

// The eight flag bytes in file order.
std::array<std::uint8_t SaveGame::*, 8> flag_fields() {
  std::array<std::uint8_t SaveGame::*, 8> fields{};
  for (std::size_t i = 0; i < fields.size(); ++i) fields[i] = kFlagSettings[i].field;
  return fields;
}

void push_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void push_i32(std::vector<std::uint8_t>& out, std::int32_t v) { push_u32(out, static_cast<std::uint32_t>(v)); }

// The name block: a length byte (clamped to the field), the 32-byte field and
// the word after it.
std::pair<std::string, std::int32_t> read_name_block(ByteCursor& in) {
  const std::size_t length = std::min<std::size_t>(in.u8(), kNameField);
  Bytes field = in.bytes(kNameField);
  std::string name = latin1_to_string(field.first(std::min(length, field.size())));
  return {std::move(name), in.i32le()};
}

void read_progress(ByteCursor& in, TourProgress& p) {
  p.stage = in.i32le();
  p.money = in.i32le();
  p.turbo_oil = in.i32le();
  for (auto& flag : p.tuneups) flag = in.u8();
}

// The progress records a file of this size holds; none for a size that no
// count of records gives.
std::optional<std::uint64_t> held_records(std::uint64_t size) {
  if (size < kFixedBytes || (size - kFixedBytes) % kProgressBytes != 0) return std::nullopt;
  return (size - kFixedBytes) / kProgressBytes;
}

}  // namespace

std::uint64_t save_game_size(std::size_t tour_chars) {
  return kFixedBytes + kProgressBytes * static_cast<std::uint64_t>(tour_chars);
}

std::string save_game_size_fault(std::uint64_t size, std::size_t tour_chars) {
  if (size < kFixedBytes) return "the file is too short";
  if (!held_records(size) && size < save_game_size(tour_chars)) return "the file is cut short or added to";
  return {};
}

void SaveGame::reset_defaults(const Ini& static_ini, std::int64_t tour_chars) {
  *this = SaveGame{};
  if (tour_chars > 0) progress.resize(static_cast<std::size_t>(tour_chars));
  // A key that is absent or has no digits keeps the built-in default.
  const auto setting = [&](const char* key) -> std::optional<std::int32_t> {
    const IniLine* line = static_ini.find("DEFAULTSETTINGS", key);
    return line ? parse_int(line->value) : std::nullopt;
  };
  for (const auto& s : kIntSettings) {
    if (auto v = setting(s.key)) this->*s.field = *v;
  }
  for (const auto& s : kFlagSettings) {
    if (auto v = setting(s.key)) this->*s.field = static_cast<std::uint8_t>(*v);
  }
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (auto v = setting(kKeyNames[i])) keys[i] = *v;
  }
}

std::vector<std::uint8_t> SaveGame::encode() const {
  std::vector<std::uint8_t> out;
  out.reserve(static_cast<std::size_t>(save_game_size(progress.size() + extra_progress.size())));
  const auto latin = string_to_latin1(name);
  const std::size_t length = std::min(latin.size(), kMaxNameBytes);
  out.push_back(static_cast<std::uint8_t>(length));
  for (std::size_t j = 0; j < kNameField; ++j) out.push_back(j < length ? latin[j] : 0);
  // A second copy of the tour character, so that the player list can show a
  // portrait from the file's first bytes alone.
  push_i32(out, saved_tour_char);
  for (std::int32_t v : {difficulty, resolution, fx_volume, music_volume, voices_volume}) push_i32(out, v);
  for (auto field : flag_fields()) out.push_back(this->*field);
  for (std::int32_t v : {gamma, video_spare, driver_index, render_focus}) push_i32(out, v);
  for (std::int32_t v : keys) push_i32(out, v);
  for (std::int32_t v : {control_type, joy_sensitivity, wheel_sensitivity, saved_tour_char, saved_tour_track}) {
    push_i32(out, v);
  }
  for (const auto* records : {&progress, &extra_progress}) {
    for (const auto& p : *records) {
      push_i32(out, p.stage);
      push_i32(out, p.money);
      push_i32(out, p.turbo_oil);
      out.insert(out.end(), p.tuneups.begin(), p.tuneups.end());
    }
  }
  push_i32(out, saved_quick_char);
  push_i32(out, saved_quick_track);
  out.push_back(unlocked);
  push_i32(out, spare);
  return out;
}

bool SaveGame::decode(Bytes bytes, std::size_t tour_chars) {
  ByteCursor in(bytes);
  // The word after the name is the second copy of saved_tour_char; the
  // record takes the one further on.
  name = read_name_block(in).first;
  for (std::int32_t* v : {&difficulty, &resolution, &fx_volume, &music_volume, &voices_volume}) *v = in.i32le();
  for (auto field : flag_fields()) this->*field = in.u8();
  for (std::int32_t* v : {&gamma, &video_spare, &driver_index, &render_focus}) *v = in.i32le();
  for (std::int32_t& v : keys) v = in.i32le();
  for (std::int32_t* v : {&control_type, &joy_sensitivity, &wheel_sensitivity, &saved_tour_char, &saved_tour_track}) {
    *v = in.i32le();
  }
  // Every file this program writes holds whole progress records, one per
  // tour character the tables listed then, which may be more or fewer than
  // today. A file of any other size is read with today's count, and what
  // lies beyond today's format is ignored; one too short for it was cut
  // short: it is not read (its fields are still assigned, as far as the
  // tables' format reaches, so that nothing is left from before).
  progress.assign(tour_chars, TourProgress{});
  extra_progress.clear();
  const std::uint64_t records = held_records(bytes.size()).value_or(tour_chars);
  const auto record_bytes = checked_mul(kProgressBytes, records);
  if (in.ok() && record_bytes && range_fits(in.pos(), *record_bytes, in.size())) {
    // Records the file lacks stay a new player's; those beyond the tables'
    // count belong to tour characters the tables no longer list.
    const std::size_t known = static_cast<std::size_t>(std::min<std::uint64_t>(records, tour_chars));
    for (std::size_t i = 0; i < known; ++i) read_progress(in, progress[i]);
    extra_progress.resize(static_cast<std::size_t>(records - known));
    for (auto& p : extra_progress) read_progress(in, p);
  } else {
    in.fail();
  }
  saved_quick_char = in.i32le();
  saved_quick_track = in.i32le();
  unlocked = in.u8();
  spare = in.i32le();
  return in.ok();
}

bool SaveGame::load(const std::string& path, std::size_t tour_chars) {
  const FileRead file = read_whole_file(path, kMaxSaveGameFileBytes);
  if (!file) return false;
  return decode(file.bytes, tour_chars);
}

WriteResult SaveGame::write(const std::string& path) const {
  const std::vector<std::uint8_t> bytes = encode();
  if (bytes.size() > kMaxSaveGameFileBytes) return {too_large_reason(bytes.size())};
  return write_file_atomic(path, bytes);
}

std::optional<std::pair<std::string, std::int32_t>> SaveGame::decode_name(Bytes bytes) {
  if (bytes.size() < kNameBlockBytes) return std::nullopt;
  ByteCursor in(bytes);
  return read_name_block(in);
}

std::optional<std::pair<std::string, std::int32_t>> SaveGame::read_name(const std::string& path) {
  const FileRead file = read_whole_file(path, kMaxSaveGameFileBytes);
  if (!file) return std::nullopt;
  return decode_name(file.bytes);
}

void report_saves(SaveNotices& notices, const std::vector<SaveOutcome>& saves) {
  std::string message;
  for (const SaveOutcome& save : saves) {
    if (save.result) {
      notices.told.erase(save.path);
    } else if (notices.told.insert(save.path).second) {
      if (!message.empty()) message += '\n';
      message += save.failure.empty() ? fmt::format("menu: cannot save {}: {}", save.path, save.result.error)
                                      : save.failure;
    }
  }
  if (!message.empty()) show_error(message);
}

bool save_user_ini(SaveNotices& notices, const Ini& user_ini, const std::string& path) {
  // As in save_current_player: a file whose lines would not change is not
  // written, and the skipped save tells nothing.
  std::optional<WriteResult> result = user_ini.save_if_changed(path);
  if (!result) return true;
  const bool saved = static_cast<bool>(*result);
  report_saves(notices, {{path, std::move(*result)}});
  return saved;
}

bool is_save_slot(std::int32_t slot) { return slot >= 0 && slot < kSaveSlotCount; }

std::string save_game_path(const std::string& save_dir, std::int32_t slot) {
  std::string path = save_dir;
  if (!path.empty() && path.back() != '/' && path.back() != '\\') path += '/';
  return path + "SaveGame" + std::to_string(slot) + ".KVT";
}

bool save_slot_exists(const std::string& save_dir, std::int32_t slot) {
  // Any entry of that name counts, also one that cannot be read: a new
  // player never takes the place of a file that is there.
  std::error_code ec;
  return std::filesystem::symlink_status(save_game_path(save_dir, slot), ec).type() !=
         std::filesystem::file_type::not_found;
}

std::vector<std::int32_t> list_save_slots(const std::string& save_dir, std::int32_t first, std::int32_t end) {
  std::vector<std::int32_t> slots;
  for (std::int32_t s = first; s < end; ++s) {
    if (save_slot_exists(save_dir, s)) slots.push_back(s);
  }
  return slots;
}

std::int32_t find_free_save_slot(const std::string& save_dir) {
  for (std::int32_t s = 0; s < kSaveSlotCount; ++s) {
    if (!save_slot_exists(save_dir, s)) return s;
  }
  return -1;
}

std::string set_aside_path(const std::string& save_dir, std::int32_t slot) {
  return save_game_path(save_dir, slot) + ".deleted";
}

bool set_aside_exists(const std::string& save_dir, std::int32_t slot) {
  return is_player_file(set_aside_path(save_dir, slot));
}

bool is_player_file(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

HeldEntry::HeldEntry(const std::string& path) : fd_(::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC)) {}

HeldEntry::~HeldEntry() {
  if (fd_ >= 0) ::close(fd_);
}

HeldEntry::HeldEntry(HeldEntry&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

HeldEntry& HeldEntry::operator=(HeldEntry&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

bool HeldEntry::is_at(const std::string& path) const {
  struct stat held {}, there {};
  return fd_ >= 0 && ::fstat(fd_, &held) == 0 && ::lstat(path.c_str(), &there) == 0 && held.st_dev == there.st_dev &&
         held.st_ino == there.st_ino;
}

void remove_stale_save_files(const std::string& save_dir) {
  std::vector<std::string> names{"menu.ini"};
  for (std::int32_t s = 0; s < kSaveSlotCount; ++s) names.push_back(save_game_path("", s));
  (void)remove_stale_temp_files(save_dir, names);
}

}  // namespace torvane
