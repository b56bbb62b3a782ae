#include "menu/players.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>
#include <utility>

#include "menu/highscores.h"
#include "platform/sys.h"
#include "res/files.h"
#include "res/text.h"

namespace torvane {

namespace {

constexpr std::size_t kMaxNameChars = 12;

bool in_list(std::int64_t value, const std::vector<std::int32_t>& list) {
  return value >= 0 && static_cast<std::uint64_t>(value) < list.size();
}

// The menu's difficulty and selections from the current player's record: a
// stored choice outside today's lists gives a valid one for the session.
void take_player_selections(PlayerContext& ctx) {
  const SaveGame& p = ctx.player;
  ctx.character_screen_seen = 0;
  ctx.difficulty = std::clamp(p.difficulty, 0, 2);
  ctx.tour_char = in_list(p.saved_tour_char, ctx.tables.tour_chars) ? static_cast<std::uint64_t>(p.saved_tour_char) : 0;
  if (in_list(p.saved_quick_char, ctx.tables.quick_chars)) ctx.quick_char = static_cast<std::uint64_t>(p.saved_quick_char);
  if (in_list(p.saved_quick_track, ctx.tables.quick_tracks)) {
    ctx.quick_track = static_cast<std::uint64_t>(p.saved_quick_track);
  }
  ctx.selections_from_file = {ctx.difficulty, ctx.tour_char, ctx.quick_char, ctx.quick_track};
}

// The selections chosen since the player's file gave them, into the player.
void store_chosen_selections(PlayerContext& ctx) {
  SaveGame& p = ctx.player;
  const PlayerSelections now{ctx.difficulty, ctx.tour_char, ctx.quick_char, ctx.quick_track};
  PlayerSelections& from_file = ctx.selections_from_file;
  if (now.difficulty != from_file.difficulty) p.difficulty = now.difficulty;
  // The menu's unsigned positions are stored as i32.
  if (now.tour_char != from_file.tour_char) p.saved_tour_char = static_cast<std::int32_t>(now.tour_char);
  if (now.quick_char != from_file.quick_char) p.saved_quick_char = static_cast<std::int32_t>(now.quick_char);
  if (now.quick_track != from_file.quick_track) p.saved_quick_track = static_cast<std::int32_t>(now.quick_track);
  from_file = now;
}

// The file already holds this player: it loads as the same record.
bool file_holds_player(const std::string& path, const SaveGame& player, std::size_t tour_chars) {
  SaveGame stored;
  return stored.load(path, tour_chars) && stored == player;
}

bool loads(const std::string& save_dir, std::size_t tour_chars, std::int32_t slot) {
  SaveGame g;
  return g.load(save_game_path(save_dir, slot), tour_chars);
}

// The slots whose files load as players (or, `loading` false, those whose
// files exist but do not).
std::vector<std::int32_t> slots_that_load(const std::string& save_dir, std::size_t tour_chars, bool loading) {
  std::vector<std::int32_t> slots = list_save_slots(save_dir, 0, kSaveSlotCount);
  std::erase_if(slots, [&](std::int32_t s) { return loads(save_dir, tour_chars, s) != loading; });
  return slots;
}

// Why the player file set aside for the slot cannot be brought back as
// `path`, and that it stays aside when it is still there.
std::string bring_back_failure(const std::string& save_dir, std::int32_t slot, const std::string& path,
                               const std::string& why) {
  return fmt::format("menu: cannot bring back the deleted player file {} as {}: {}{}", set_aside_path(save_dir, slot),
                     path, why, set_aside_exists(save_dir, slot) ? "; it is kept as it is" : "");
}

// "the player {name}" for a player file, "the player" when it holds no name.
std::string player_called(const std::string& path) {
  const auto stored = SaveGame::read_name(path);
  return stored && !stored->first.empty() ? "the player " + stored->first : std::string("the player");
}

// A change of the slot's file made by the player dialog: the file as it was
// before the dialog's first change to it, and as this change left it, for
// Cancel to undo.
template <class Change>
void change_in_dialog(PlayerContext& ctx, std::int32_t slot, Change&& change) {
  const auto [it, first] = ctx.player_changes.try_emplace(slot);
  if (first) it->second.before = read_slot_file(ctx.save_dir, slot);
  change();
  it->second.after = read_slot_file(ctx.save_dir, slot);
}

// The line added to a message of several.
void add_line(std::string& message, const std::string& line) {
  if (!message.empty()) message += '\n';
  message += line;
}

// The player is in no file of the folder: its slot holds none that loads.
bool in_no_file(const PlayerContext& ctx, std::int32_t slot) {
  return !loads(ctx.save_dir, ctx.tables.tour_chars.size(), slot);
}

// Makes the player current in the slot, with its selections and volumes.
void make_current(PlayerContext& ctx, SaveGame player, std::int32_t slot) {
  ctx.player = std::move(player);
  ctx.current_player = slot;
  take_player_selections(ctx);
  ctx.voice_volume = static_cast<float>(ctx.player.voices_volume) / 100.0f;
  ctx.sound_volume = ctx.player.fx_on ? static_cast<float>(ctx.player.fx_volume) / 100.0f : 0.0f;
}

}  // namespace

SlotFile read_slot_file(const std::string& save_dir, std::int32_t slot) {
  SlotFile file;
  file.exists = save_slot_exists(save_dir, slot);
  if (!file.exists) return file;
  if (const FileRead read = read_whole_file(save_game_path(save_dir, slot), kMaxSaveGameFileBytes)) {
    file.bytes.emplace(read.bytes.begin(), read.bytes.end());
  }
  return file;
}

std::vector<std::int32_t> playable_slots(const PlayerContext& ctx) {
  return slots_that_load(ctx.save_dir, ctx.tables.tour_chars.size(), true);
}

std::vector<std::int32_t> unreadable_slots(const PlayerContext& ctx) {
  return slots_that_load(ctx.save_dir, ctx.tables.tour_chars.size(), false);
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
  make_current(ctx, std::move(loaded), slot);
  return true;
}

namespace {

// When players are saved: outside the player dialog, as a step of it (the
// files written are recorded for its Cancel), or as it closes (a player in
// no file is told again, though told before).
enum class SaveStep { Outside, InDialog, Closing };

void save_players(PlayerContext& ctx, SaveStep step) {
  if (!is_save_slot(ctx.current_player)) return;
  store_chosen_selections(ctx);
  // A file that would not change is not written, and a skipped save tells
  // nothing: a failure told before stays told until a write succeeds.
  std::vector<SaveOutcome> saves;
  // True when the file holds the player afterwards.
  const auto save = [&](std::int32_t slot, const SaveGame& player) {
    const std::string path = save_game_path(ctx.save_dir, slot);
    if (file_holds_player(path, player, ctx.tables.tour_chars.size())) return true;
    WriteResult result;
    const auto write = [&] { result = player.write(path); };
    if (step == SaveStep::InDialog) {
      change_in_dialog(ctx, slot, write);
    } else {
      write();
    }
    const bool saved = static_cast<bool>(result);
    std::string failure;
    if (!saved && step == SaveStep::Closing && in_no_file(ctx, slot)) {
      ctx.save_notices.told.erase(path);
      failure = fmt::format("menu: cannot save {}: {}; the player {} is kept only while the game runs, and saved "
                            "as soon as that can be done",
                            path, result.error, player.name);
    }
    saves.push_back({path, std::move(result), std::move(failure)});
    return saved;
  };
  (void)save(ctx.current_player, ctx.player);
  std::erase_if(ctx.unsaved.held, [&](const auto& held) { return save(held.first, held.second); });
  ctx.user_ini.set_int("GENERAL", "CURRENTPLAYER", ctx.current_player);
  if (auto saved = ctx.user_ini.save_if_changed(ctx.user_ini_path)) {
    saves.push_back({ctx.user_ini_path, std::move(*saved)});
  }
  report_saves(ctx.save_notices, saves);
}

// Saves the current player as a step of the player dialog.
void save_player_in_dialog(PlayerContext& ctx) { save_players(ctx, SaveStep::InDialog); }

// The player that was current until now, saved (save_player_in_dialog)
// before `left`, kept unsaved when its file could not be written: the
// dialog still shows it, and its slot is no new player's.
void keep_if_unsaved(PlayerContext& ctx, std::int32_t slot, SaveGame left) {
  if (is_save_slot(slot) && in_no_file(ctx, slot)) ctx.unsaved.held[slot] = std::move(left);
}

// Makes the slot's player current: one kept unsaved from memory, any other
// from its file.
bool take_player(PlayerContext& ctx, std::int32_t slot) {
  const auto held = ctx.unsaved.held.find(slot);
  if (held == ctx.unsaved.held.end()) return switch_player(ctx, slot);
  make_current(ctx, std::move(held->second), slot);
  ctx.unsaved.held.erase(held);
  return true;
}

// The slots of the players the dialog can show: those whose files load and
// those kept unsaved, ascending.
std::vector<std::int32_t> players_in_reach(const PlayerContext& ctx) {
  std::vector<std::int32_t> slots = playable_slots(ctx);
  for (const auto& held : ctx.unsaved.held) slots.push_back(held.first);
  std::sort(slots.begin(), slots.end());
  slots.erase(std::unique(slots.begin(), slots.end()), slots.end());
  return slots;
}

}  // namespace

void save_current_player(PlayerContext& ctx) { save_players(ctx, SaveStep::Outside); }

void bring_back_set_aside_players(const std::string& save_dir, std::size_t tour_chars) {
  std::vector<std::int32_t> waiting;
  for (std::int32_t slot = 0; slot < kSaveSlotCount; ++slot) {
    if (set_aside_exists(save_dir, slot)) waiting.push_back(slot);
  }
  if (waiting.empty()) return;
  // Those whose own slot is free first: a player taking another's slot
  // would push that one to the next, and change the current player.
  std::stable_partition(waiting.begin(), waiting.end(),
                        [&](std::int32_t slot) { return !save_slot_exists(save_dir, slot); });
  std::size_t shown = slots_that_load(save_dir, tour_chars, true).size();
  std::string message;
  const auto tell = [&message](const std::string& line) { add_line(message, line); };
  for (std::int32_t slot : waiting) {
    const std::string aside = set_aside_path(save_dir, slot);
    // A player the dialog has no button for would be out of reach.
    if (shown >= kPlayerButtons) {
      tell(fmt::format("menu: {} in {} is kept aside: the Players dialog shows {} players at most; delete one of "
                       "them there and start the game again to bring this one back",
                       player_called(aside), aside, kPlayerButtons));
      continue;
    }
    const std::int32_t into = save_slot_exists(save_dir, slot) ? find_free_save_slot(save_dir) : slot;
    if (into < 0) {
      tell(fmt::format("menu: {} in {} is kept aside: every player slot is taken; move a player file that cannot "
                       "be read out of {} and start the game again to bring this one back",
                       player_called(aside), aside, save_dir));
      continue;
    }
    const std::string path = save_game_path(save_dir, into);
    if (WriteResult moved = rename_without_replacing(aside, path); !moved) {
      tell(bring_back_failure(save_dir, slot, path, moved.error));
      continue;
    }
    tell(fmt::format("menu: {} is back as {}, from {}: the game that deleted it ended before its Players dialog "
                     "closed",
                     player_called(path), path, aside));
    if (loads(save_dir, tour_chars, into)) ++shown;
  }
  if (!message.empty()) show_error(message);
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

void report_players_out_of_view(const PlayerContext& ctx) {
  const std::array<PlayerButtonView, kPlayerButtons> view = player_buttons_view(ctx);
  std::string message;
  for (std::int32_t slot : playable_slots(ctx)) {
    if (std::any_of(view.begin(), view.end(), [&](const PlayerButtonView& b) { return b.slot == slot; })) continue;
    const std::string path = save_game_path(ctx.save_dir, slot);
    add_line(message, fmt::format("menu: {} in {} is not shown: the Players dialog shows {} players at most; delete "
                                  "one of them there to make room for this one",
                                  player_called(path), path, kPlayerButtons));
  }
  if (!message.empty()) show_error(message);
}

std::int32_t portrait_character(const std::vector<std::int32_t>& tour_chars, std::int64_t index) {
  if (tour_chars.empty()) return 0;
  auto k = static_cast<std::uint64_t>(std::max<std::int64_t>(index, 0));
  if (k >= tour_chars.size()) k %= tour_chars.size();
  return tour_chars[k];
}

std::array<PlayerButtonView, kPlayerButtons> player_buttons_view(const PlayerContext& ctx) {
  const std::int32_t c = ctx.current_player;
  // Only players that can be chosen are shown.
  std::vector<std::int32_t> others = players_in_reach(ctx);
  std::erase(others, c);
  std::array<PlayerButtonView, kPlayerButtons> view;
  for (std::size_t i = 0; i < view.size(); ++i) {
    PlayerButtonView& b = view[i];
    if (i == 0) {
      b.slot = c;
    } else if (i - 1 < others.size()) {
      b.slot = others[i - 1];
    } else if (i == others.size() + 1) {
      b.slot = free_player_slot(ctx) >= 0 ? kNewPlayerButton : kHiddenButton;
    }
    if (b.slot < 0) continue;
    std::int64_t index = 0;
    if (b.slot == c) {
      b.name = ctx.player.name;
      index = static_cast<std::int64_t>(std::min<std::uint64_t>(ctx.tour_char, INT64_MAX));
    } else if (const auto held = ctx.unsaved.held.find(b.slot); held != ctx.unsaved.held.end()) {
      b.name = held->second.name;
      index = held->second.saved_tour_char;
    } else if (auto stored = SaveGame::read_name(save_game_path(ctx.save_dir, b.slot))) {
      b.name = stored->first;
      index = stored->second;
    }
    b.portrait = portrait_character(ctx.tables.tour_chars, index);
  }
  return view;
}

std::int32_t free_player_slot(const PlayerContext& ctx) {
  for (std::int32_t slot = 0; slot < kSaveSlotCount; ++slot) {
    if (slot != ctx.current_player && !ctx.unsaved.held.contains(slot) && !save_slot_exists(ctx.save_dir, slot)) {
      return slot;
    }
  }
  return -1;
}

bool can_delete_player(const PlayerContext& ctx) {
  auto slots = players_in_reach(ctx);
  return std::any_of(slots.begin(), slots.end(), [&](std::int32_t s) { return s != ctx.current_player; });
}

void open_player_dialog(PlayerContext& ctx) {
  save_current_player(ctx);
  ctx.player_changes.clear();
  ctx.previous_player = ctx.current_player;
  ctx.unsaved.at_open = ctx.unsaved.held;
  if (is_save_slot(ctx.current_player) && in_no_file(ctx, ctx.current_player)) {
    ctx.unsaved.at_open[ctx.current_player] = ctx.player;
  }
}

bool press_player_slot(PlayerContext& ctx, std::int32_t slot) {
  if (slot < 0 || slot == ctx.current_player) return false;
  save_player_in_dialog(ctx);
  const std::int32_t left = ctx.current_player;
  SaveGame player = ctx.player;
  if (!take_player(ctx, slot)) return false;
  keep_if_unsaved(ctx, left, std::move(player));
  return true;
}

namespace {

// Cancel's undoing of a Delete: the player the dialog made in the freed
// slot removed, then the file it set aside moved back, when that is still
// the file there and the slot is free (a file in the slot stays, and the
// player is told), and written back as the dialog found it.
void undo_set_aside(PlayerContext& ctx, std::int32_t slot, const SlotChange& change, std::vector<SaveOutcome>& undone) {
  const std::string path = save_game_path(ctx.save_dir, slot);
  if (SlotFile now = read_slot_file(ctx.save_dir, slot); now.exists && now == change.after) {
    WriteResult removed = remove_file(path);
    const bool gone = static_cast<bool>(removed);
    undone.push_back({path, std::move(removed)});
    if (!gone) return;
  }
  const std::string aside = set_aside_path(ctx.save_dir, slot);
  struct stat st {};
  const bool another = ::lstat(aside.c_str(), &st) == 0 && !change.set_aside.is_at(aside);
  WriteResult back = another ? WriteResult{"another file took its place"} : rename_without_replacing(aside, path);
  const bool moved = static_cast<bool>(back);
  std::string failure = moved ? std::string() : bring_back_failure(ctx.save_dir, slot, path, back.error);
  undone.push_back({path, std::move(back), std::move(failure)});
  if (!moved || !change.before.bytes) return;
  // What the dialog wrote into the file before it set it aside.
  if (read_slot_file(ctx.save_dir, slot).bytes != change.before.bytes && change.set_aside.is_at(path)) {
    undone.push_back({path, write_file_atomic(path, *change.before.bytes)});
  }
}

}  // namespace

bool cancel_player_dialog(PlayerContext& ctx) {
  std::vector<SaveOutcome> undone;
  for (const auto& [slot, change] : ctx.player_changes) {
    if (change.set_aside) {
      undo_set_aside(ctx, slot, change, undone);
      continue;
    }
    const std::string path = save_game_path(ctx.save_dir, slot);
    const SlotFile now = read_slot_file(ctx.save_dir, slot);
    // Changed since by someone else, or found unreadable: not the dialog's
    // to undo.
    if (now != change.after || (change.before.exists && !change.before.bytes)) continue;
    if (!change.before.exists) {
      // A player the dialog made goes; one kept unsaved before the dialog,
      // whose file the dialog could write at last, stays.
      if (now.exists && !ctx.unsaved.at_open.contains(slot)) undone.push_back({path, remove_file(path)});
      continue;
    }
    // What the dialog wrote into the file it found.
    if (now.bytes != change.before.bytes) undone.push_back({path, write_file_atomic(path, *change.before.bytes)});
  }
  ctx.player_changes.clear();
  report_saves(ctx.save_notices, undone);
  // The players kept unsaved when the dialog opened are kept again; those
  // it made are gone with the rest of its changes.
  ctx.unsaved.held = std::exchange(ctx.unsaved.at_open, {});
  ctx.current_player = -1;
  bool switched = ctx.previous_player >= 0 && take_player(ctx, ctx.previous_player);
  if (!switched) {
    // That player's file is gone or damaged meanwhile: the first player
    // that loads, as at start.
    const auto slots = players_in_reach(ctx);
    switched = !slots.empty() && take_player(ctx, slots.front());
  }
  save_players(ctx, SaveStep::Closing);
  return switched;
}

void keep_player_dialog_changes(PlayerContext& ctx) {
  // The player the dialog leaves is recorded first: a game killed from here
  // on starts with that player, whatever a start brings back.
  save_players(ctx, SaveStep::Closing);
  ctx.unsaved.at_open.clear();
  std::string message;
  for (const auto& [slot, change] : ctx.player_changes) {
    if (!change.set_aside) continue;
    const std::string aside = set_aside_path(ctx.save_dir, slot);
    // One already gone is gone; another file put by its name is not the
    // dialog's to remove.
    if (!change.set_aside.is_at(aside)) continue;
    if (const WriteResult removed = remove_file(aside); !removed) {
      add_line(message, fmt::format("menu: cannot delete the player file {}: {}; it comes back at the next start",
                                    aside, removed.error));
    }
  }
  ctx.player_changes.clear();
  if (!message.empty()) show_error(message);
}

bool delete_current_player(PlayerContext& ctx) {
  // A file removed outside the game is deleted already: nothing to set
  // aside, nothing to tell. So is one with a folder or anything else but a
  // player file in its place, which is not the player's and stays.
  if (is_save_slot(ctx.current_player) && is_player_file(save_game_path(ctx.save_dir, ctx.current_player))) {
    const std::int32_t slot = ctx.current_player;
    const std::string path = save_game_path(ctx.save_dir, slot);
    const auto [it, first] = ctx.player_changes.try_emplace(slot);
    SlotChange& change = it->second;
    if (first) change.before = read_slot_file(ctx.save_dir, slot);
    // Only the file the dialog found is kept aside for Cancel; one it made
    // would be removed by Cancel all the same.
    const bool set_aside = change.before.exists && !change.set_aside;
    const std::string aside = set_aside_path(ctx.save_dir, slot);
    WriteResult result{file_write_error(path)};
    if (result && set_aside && set_aside_exists(ctx.save_dir, slot)) {
      result.error = fmt::format(
          "{} still holds a player deleted before, which a start brings back when the Players dialog has room for "
          "it; delete another player and start the game again first",
          aside);
    }
    // The very file moved aside, held from before the move.
    HeldEntry moved = set_aside ? HeldEntry(path) : HeldEntry();
    if (result) result = set_aside ? rename_without_replacing(path, aside) : remove_file(path);
    if (!result) {
      if (first) ctx.player_changes.erase(it);
      show_error(fmt::format("menu: cannot delete the player file {}: {}", path, result.error));
      return false;
    }
    if (set_aside) change.set_aside = std::move(moved);
    change.after = read_slot_file(ctx.save_dir, slot);
  }
  ctx.current_player = -1;
  const auto slots = players_in_reach(ctx);
  return !slots.empty() && take_player(ctx, slots.front());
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
  const std::int32_t slot = ok ? free_player_slot(ctx) : -1;
  if (slot >= 0) {
    save_player_in_dialog(ctx);
    keep_if_unsaved(ctx, ctx.current_player, ctx.player);
    const GameTables& t = ctx.tables;
    ctx.player.reset_defaults(ctx.static_ini, static_cast<std::int64_t>(t.tour_chars.size()));
    ctx.player.name = first_chars(name, kMaxNameChars);
    ctx.player.saved_tour_char = static_cast<std::int32_t>(first_position(t.tour_chars, t.tour_default_char));
    ctx.player.saved_quick_char = static_cast<std::int32_t>(first_position(t.quick_chars, t.quick_default_char));
    ctx.current_player = slot;
    take_player_selections(ctx);
    save_player_in_dialog(ctx);
    outcome.created = true;
  }
  outcome.end_menu = ctx.current_player < 0;
  return outcome;
}

}  // namespace torvane
