#include "menu/players.h"

#include <algorithm>
#include <cstdio>

#include "menu/highscores.h"
#include "res/files.h"
#include "res/text.h"

namespace torvane {

namespace {

constexpr std::size_t kMaxNameChars = 12;

bool in_list(std::int64_t value, const std::vector<std::int32_t>& list) {
  return value >= 0 && static_cast<std::uint64_t>(value) < list.size();
}

// The menu's difficulty and selections from the current player's record.
void take_player_selections(PlayerContext& ctx) {
  const SaveGame& p = ctx.player;
  ctx.character_screen_seen = 0;
  ctx.difficulty = std::clamp(p.difficulty, 0, 2);
  ctx.tour_char = in_list(p.saved_tour_char, ctx.tables.tour_chars) ? static_cast<std::uint64_t>(p.saved_tour_char) : 0;
  if (in_list(p.saved_quick_char, ctx.tables.quick_chars)) ctx.quick_char = static_cast<std::uint64_t>(p.saved_quick_char);
  if (in_list(p.saved_quick_track, ctx.tables.quick_tracks)) {
    ctx.quick_track = static_cast<std::uint64_t>(p.saved_quick_track);
  }
}

std::vector<std::int32_t> existing_slots(const PlayerContext& ctx) {
  return list_save_slots(ctx.save_dir, 0, kSaveSlotCount);
}

bool loads(const PlayerContext& ctx, std::int32_t slot) {
  SaveGame g;
  return g.load(save_game_path(ctx.save_dir, slot), ctx.tables.tour_chars.size());
}

}  // namespace

std::vector<std::int32_t> playable_slots(const PlayerContext& ctx) {
  std::vector<std::int32_t> slots = existing_slots(ctx);
  std::erase_if(slots, [&](std::int32_t s) { return !loads(ctx, s); });
  return slots;
}

std::vector<std::int32_t> unreadable_slots(const PlayerContext& ctx) {
  std::vector<std::int32_t> slots = existing_slots(ctx);
  std::erase_if(slots, [&](std::int32_t s) { return loads(ctx, s); });
  return slots;
}

std::size_t first_position(const std::vector<std::int32_t>& list, std::int32_t value) {
  auto it = std::find(list.begin(), list.end(), value);
  return it == list.end() ? 0 : static_cast<std::size_t>(it - list.begin());
}

bool switch_player(PlayerContext& ctx, std::int32_t slot) {
  // The slot may come from the user's "menu.ini": only 0..9 name a file.
  if (!is_save_slot(slot)) return false;
  SaveGame loaded;
  if (!loaded.load(save_game_path(ctx.save_dir, slot), ctx.tables.tour_chars.size())) return false;
  ctx.player = std::move(loaded);
  ctx.current_player = slot;
  take_player_selections(ctx);
  ctx.voice_volume = static_cast<float>(ctx.player.voices_volume) / 100.0f;
  ctx.sound_volume = ctx.player.fx_on ? static_cast<float>(ctx.player.fx_volume) / 100.0f : 0.0f;
  return true;
}

void save_current_player(PlayerContext& ctx) {
  if (!is_save_slot(ctx.current_player)) return;
  SaveGame& p = ctx.player;
  const GameTables& t = ctx.tables;
  p.difficulty = ctx.difficulty;
  // A position in an empty list (a "static.ini" without it) stands for no
  // choice: the player keeps the one her file holds.
  if (!t.tour_chars.empty()) p.saved_tour_char = static_cast<std::int32_t>(ctx.tour_char);
  if (!t.quick_chars.empty()) p.saved_quick_char = static_cast<std::int32_t>(ctx.quick_char);
  if (!t.quick_tracks.empty()) p.saved_quick_track = static_cast<std::int32_t>(ctx.quick_track);
  const std::string path = save_game_path(ctx.save_dir, ctx.current_player);
  ctx.user_ini.set_int("GENERAL", "CURRENTPLAYER", ctx.current_player);
  report_saves(ctx.save_notices, {{path, p.write(path)}, {ctx.user_ini_path, ctx.user_ini.save(ctx.user_ini_path)}});
}

bool choose_start_player(PlayerContext& ctx) {
  if (const IniLine* line = ctx.user_ini.find("GENERAL", "CURRENTPLAYER")) {
    auto slot = parse_int(line->value);
    if (slot && *slot >= 0 && switch_player(ctx, *slot)) return true;
  }
  // A file that does not load is passed over for the next one.
  const auto slots = playable_slots(ctx);
  if (!slots.empty()) (void)switch_player(ctx, slots.front());
  return ctx.current_player >= 0;
}

std::int32_t portrait_character(const std::vector<std::int32_t>& tour_chars, std::int64_t index) {
  if (tour_chars.empty()) return 0;
  auto k = static_cast<std::uint64_t>(std::max<std::int64_t>(index, 0));
  if (k >= tour_chars.size()) k %= tour_chars.size();
  return tour_chars[k];
}

std::array<PlayerButtonView, 5> player_buttons_view(const PlayerContext& ctx) {
  const std::int32_t c = ctx.current_player;
  // Only players that can be chosen are shown.
  std::vector<std::int32_t> others = playable_slots(ctx);
  std::erase(others, c);
  std::array<PlayerButtonView, 5> view;
  for (std::size_t i = 0; i < view.size(); ++i) {
    PlayerButtonView& b = view[i];
    if (i == 0) {
      b.slot = c;
    } else if (i - 1 < others.size()) {
      b.slot = others[i - 1];
    } else if (i == others.size() + 1) {
      b.slot = find_free_save_slot(ctx.save_dir) >= 0 ? kNewPlayerButton : kHiddenButton;
    }
    if (b.slot < 0) continue;
    std::int64_t index = 0;
    if (b.slot == c) {
      b.name = ctx.player.name;
      index = static_cast<std::int64_t>(std::min<std::uint64_t>(ctx.tour_char, INT64_MAX));
    } else if (auto stored = SaveGame::read_name(save_game_path(ctx.save_dir, b.slot))) {
      b.name = stored->first;
      index = stored->second;
    }
    b.portrait = portrait_character(ctx.tables.tour_chars, index);
  }
  return view;
}

bool can_delete_player(const PlayerContext& ctx) {
  auto slots = playable_slots(ctx);
  return std::any_of(slots.begin(), slots.end(), [&](std::int32_t s) { return s != ctx.current_player; });
}

void open_player_dialog(PlayerContext& ctx) {
  save_current_player(ctx);
  ctx.player_snapshot.clear();
  ctx.previous_player = ctx.current_player;
  for (std::int32_t slot : existing_slots(ctx)) {
    ctx.player_snapshot[slot] = read_whole_file(save_game_path(ctx.save_dir, slot));
  }
}

bool press_player_slot(PlayerContext& ctx, std::int32_t slot) {
  if (slot < 0 || slot == ctx.current_player) return false;
  save_current_player(ctx);
  return switch_player(ctx, slot);
}

bool cancel_player_dialog(PlayerContext& ctx) {
  for (std::int32_t slot : existing_slots(ctx)) {
    if (!ctx.player_snapshot.contains(slot)) std::remove(save_game_path(ctx.save_dir, slot).c_str());
  }
  // A file that could not be read when the dialog opened is left as it is
  // now rather than replaced by nothing, and so is one that did not change.
  std::vector<SaveOutcome> restored;
  for (const auto& [slot, bytes] : ctx.player_snapshot) {
    if (!is_save_slot(slot) || !bytes) continue;
    const std::string path = save_game_path(ctx.save_dir, slot);
    if (read_whole_file(path) != bytes) restored.push_back({path, write_file_atomic(path, *bytes)});
  }
  report_saves(ctx.save_notices, restored);
  ctx.current_player = -1;
  const bool switched = ctx.previous_player >= 0 && switch_player(ctx, ctx.previous_player);
  save_current_player(ctx);
  return switched;
}

bool delete_current_player(PlayerContext& ctx) {
  if (is_save_slot(ctx.current_player)) std::remove(save_game_path(ctx.save_dir, ctx.current_player).c_str());
  ctx.current_player = -1;
  const auto slots = playable_slots(ctx);
  return !slots.empty() && switch_player(ctx, slots.front());
}

std::string delete_question_text(std::string_view format, std::string_view name) {
  std::string text(format);
  const auto at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, name);
  return text;
}

NewPlayerOutcome finish_new_player(PlayerContext& ctx, std::string_view typed, bool ok) {
  NewPlayerOutcome outcome;
  const std::string name = trim_trailing_spaces(typed);
  if (name.empty() && ok) {
    outcome.stay_open = true;
    return outcome;
  }
  const std::int32_t slot = ok ? find_free_save_slot(ctx.save_dir) : -1;
  if (slot >= 0) {
    save_current_player(ctx);
    const GameTables& t = ctx.tables;
    ctx.player.reset_defaults(ctx.static_ini, static_cast<std::int64_t>(t.tour_chars.size()));
    ctx.player.name = first_chars(name, kMaxNameChars);
    ctx.player.saved_tour_char = static_cast<std::int32_t>(first_position(t.tour_chars, t.tour_default_char));
    ctx.player.saved_quick_char = static_cast<std::int32_t>(first_position(t.quick_chars, t.quick_default_char));
    ctx.current_player = slot;
    take_player_selections(ctx);
    save_current_player(ctx);
    outcome.created = true;
  }
  outcome.end_menu = ctx.current_player < 0;
  return outcome;
}

}  // namespace torvane
