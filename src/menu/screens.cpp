/*
 * Fills the menu's forms (difficulty, quick race, character, current character, tour track and
 * garage) from the game tables, the player's save record and the current selection. It sets
 * pictures by numbered names, captions, visibility and enabled state, and rebuilds each form's
 * overlays of dots and markers. Mark positions come from anchor widgets through dot_grid.
 * shown_progress gives a zeroed record when the player has no progress records, and selection
 * indices are taken modulo their list's size, so a stale index wraps instead of reading past the
 * end. The quick race Next button is enabled only when both quick lists are non-empty, the track's
 * files are present and the character is allowed.
 */
#include "menu/screens.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <utility>

#include "menu/form_slots.h"
#include "menu/high_score_dialog.h"
#include "menu/menu_app.h"
#include "menu/voices.h"
#include "res/files.h"
#include "res/numbers.h"

namespace torvane {

namespace {

// kMaxDots caps every row of marks at nine. kTurboOilItem is the tune-up index of turbo oil: items
// below it are bought once and flagged in tuneups[i], while oil is a 0..100 level.
// kTrackVoiceDelay is the value track_voice_timer gets each time the tour track screen is shown.
constexpr std::int64_t kMaxDots = 9;
constexpr std::size_t kTurboOilItem = 4;
constexpr float kTrackVoiceDelay = 1.5f;

// A numbered picture name: the number with at least two digits.
std::string numbered(std::string_view prefix, std::int64_t n, std::string_view suffix) {
  // For example, ("chara_", 3, ".tga") gives "chara_03.tga" and ("chara_", 12, ".tga") gives
  // "chara_12.tga".
  return fmt::format("{}{:02}{}", prefix, n, suffix);
}

std::string menu_string(const Ini& menu_ini, std::string_view key, std::string_view def) {
  return menu_ini.get_string("MENUSTRINGS", key, def);
}

// These three setters skip a widget the form lacks, so a form layout without it still shows.
void set_caption(Form& form, std::string_view name, std::string caption) {
  if (Widget* w = form.widget(name)) w->caption = std::move(caption);
}

void set_visible(Form& form, std::string_view name, bool visible) {
  if (Widget* w = form.widget(name)) w->visible = visible;
}

void set_enabled(Form& form, std::string_view name, bool enabled) {
  if (Widget* w = form.widget(name)) w->enabled = enabled;
}

// Positions of a row of marks: the first two anchors give the first mark
// and the step between marks, the third (when asked for) the step between
// rows. None when one of them is missing.
struct DotGrid {
  // x0 and y0 are the first mark's position, dx is the step between marks and dy the step between
  // rows (0 for a single row).
  std::int64_t x0 = 0, y0 = 0, dx = 0, dy = 0;

  // The int64 sum is clamped into int32 range. For example, x0 = 100, dx = 20 and column 3 put the
  // mark at x 160.
  void add(Form& form, const SharedImage& image, std::int64_t column, std::int64_t row) const {
    form.overlays.push_back({image, clamp_to_i32(x0 + column * dx), clamp_to_i32(y0 + row * dy)});
  }
};

std::optional<DotGrid> dot_grid(const Form& form, std::string_view first, std::string_view next,
                                std::string_view next_row = {}) {
  const Widget* a = form.widget(first);
  const Widget* b = form.widget(next);
  // The third anchor is looked up only when asked for; an asked-for anchor that is missing rejects
  // the whole grid.
  const Widget* c = next_row.empty() ? nullptr : form.widget(next_row);
  if (!a || !b || (!next_row.empty() && !c)) return std::nullopt;
  // The differences are taken in int64 so that two int32 positions cannot overflow. For example,
  // anchors at (100,50), (120,50) and (100,70) give dx 20 and dy 20.
  DotGrid grid{a->x, a->y, static_cast<std::int64_t>(b->x) - a->x, 0};
  if (c) grid.dy = static_cast<std::int64_t>(c->y) - a->y;
  return grid;
}

// The character's four ratings as rows of dots (at most nine each).
void rebuild_spec_sprites(Form& form, MenuResources& res, const CharacterInfo& character) {
  // Overlays are cleared before the anchors are checked, so a form without anchors shows no stale
  // dots.
  form.overlays.clear();
  const auto grid = dot_grid(form, "lblAncInd00", "lblAncInd01", "lblAncInd10");
  if (!grid) return;
  const SharedImage dot = res.picture("redin_up.tga");
  const std::int32_t ratings[] = {character.speed, character.accell, character.handling, character.brakes};
  for (std::int64_t row = 0; row < 4; ++row) {
    // A rating above nine shows nine dots; a zero or negative rating shows none.
    const std::int64_t n = std::min<std::int64_t>(ratings[row], kMaxDots);
    for (std::int64_t m = 0; m < n; ++m) grid->add(form, dot, m, row);
  }
}

// One garage row: the owned points, with the points the shown tune-up
// would add (or take away) marked.
void push_spec_bar(const std::optional<DotGrid>& grid, Form& form, MenuResources& res, std::int64_t row,
                   std::int64_t owned, std::int64_t gain) {
  if (!grid) return;
  // Marks 1..owned are red, but those above owned+gain are drawn blind; marks owned+1..total are
  // drawn as klrondje. For example, owned 5 and gain 2 give five red then two klrondje; owned 5
  // and gain -2 give three red then two blind. The loop never passes nine marks.
  const std::int64_t total = owned + gain;
  for (std::int64_t k = 1; k <= kMaxDots; ++k) {
    const char* picture = nullptr;
    if (k <= owned) {
      picture = k <= total ? "redin_up.tga" : "blind_up.tga";
    } else if (k > total) {
      break;
    } else {
      picture = "klrondje.tga";
    }
    grid->add(form, res.picture(picture), k - 1, row);
  }
}

// Steps 1 to 3 of the Next button's rule for a quick-race character index:
// the download character needs its film, the locked one the unlock.
bool quick_char_allowed(const MenuStaticData& data, const SaveGame& player, std::uint64_t index) {
  const GameTables& t = data.tables;
  // The download character is allowed only when the anim ini's download section has a Count line
  // that parses to a positive number; a missing line or unparsable value refuses it. A negative
  // table index turns this check off.
  if (t.download_char >= 0 && index == static_cast<std::uint64_t>(t.download_char)) {
    const IniLine* line = data.anim_ini.find(t.download_section, "Count");
    const std::optional<std::int32_t> count = line ? parse_int(line->value) : std::nullopt;
    return count && *count > 0;
  }
  // The locked character needs the player's unlocked flag; any other index is allowed.
  if (t.locked_char >= 0 && index == static_cast<std::uint64_t>(t.locked_char)) return player.unlocked != 0;
  return true;
}

// The Next button's state with the track's files already looked at.
void set_quick_race_next(const ScreenParts& sp, bool files_present) {
  const GameTables& t = sp.data.tables;
  // The character check runs only after both lists are known to be non-empty, because it takes
  // quick_char modulo quick_chars.size().
  bool allowed = !t.quick_tracks.empty() && !t.quick_chars.empty() && files_present;
  if (allowed)
    allowed = quick_char_allowed(sp.data, sp.selection.player, sp.selection.quick_char % t.quick_chars.size());
  set_enabled(sp.view.forms[slot_number(FormSlot::QuickRace)], "btnNext", allowed);
}

bool current_track_files_present(const ScreenParts& sp) {
  // The empty check comes first so that the modulo never divides by zero.
  const auto& tracks = sp.data.tables.quick_tracks;
  return !tracks.empty() && track_files_present(sp.data.tables, sp.files.game_dir, sp.selection.player,
                                                sp.selection.quick_track % tracks.size());
}

// The progress shown when the player has none (no tour characters).
const TourProgress& shown_progress(const MenuSelection& selection) {
  // One shared zeroed record: stage 0, money 0, no tune-ups.
  static const TourProgress kNone;
  const TourProgress* r = current_progress(selection);
  return r ? *r : kNone;
}

}  // namespace

std::string fill_template(std::string_view format, std::string_view value) {
  // Only the first "%s" is replaced. A format without one yields the value alone. For example,
  // "Price: %s" with "250" gives "Price: 250".
  const auto at = format.find("%s");
  if (at == std::string_view::npos) return std::string(value);
  std::string text(format);
  text.replace(at, 2, value);
  return text;
}

const TourProgress* current_progress(const MenuSelection& selection) {
  const std::vector<TourProgress>& progress = selection.player.progress;
  // tour_char wraps modulo the number of records; null when the player has none.
  return progress.empty() ? nullptr : &progress[selection.tour_char % progress.size()];
}

TourProgress* current_progress(MenuSelection& selection) {
  // Reuses the const overload. The cast removes only the const that std::as_const added, since the
  // selection passed in is not const.
  return const_cast<TourProgress*>(current_progress(std::as_const(selection)));
}

ScreenParts screen_parts(MenuApp& app) { return {app.data, app.files, app.selection, app.view, app.timers}; }

// Only the first widget named lblTextBlock gets the text, with word wrap turned on; a form without
// one is left as it is.
void set_text_block(std::vector<Widget>& widgets, std::string_view text) {
  for (Widget& w : widgets) {
    if (w.name != "lblTextBlock") continue;
    w.caption = std::string(text);
    w.word_wrap = true;
    return;
  }
}

void show_difficulty_screen(const ScreenParts& sp) {
  Form& form = sp.view.forms[slot_number(FormSlot::Difficulty)];
  static constexpr const char* kOptions[] = {"optEasy", "optMedium", "optHard"};
  // Exactly one option is checked for difficulty 0..2; any other value checks none.
  for (std::int32_t d = 0; d < 3; ++d) {
    if (Widget* w = form.widget(kOptions[d])) w->checked = sp.selection.difficulty == d;
  }
  set_form_image(sp.view, sp.data.res, slot_number(FormSlot::Difficulty), "imgItem",
                 numbered("diffic", sp.selection.difficulty, ".tga"));
  set_form_image(sp.view, sp.data.res, slot_number(FormSlot::Difficulty), "imgItemName",
                 sp.selection.quick_race ? "headquic.tga" : "headtour.tga");
}

bool track_files_present(const GameTables& tables, const std::string& game_dir, const SaveGame& player,
                         std::size_t index) {
  // Requires index < quick_tracks.size(). All seven files etappe{stage}.{ext} must resolve,
  // matched without regard to case, in the game folder.
  const std::int32_t track = tables.quick_tracks[index];
  const std::int32_t stage = tables.track(track).index_in_game;
  for (const char* ext : {"cmp", "dmp", "ini", "omp", "pmp", "pth", "rmp"}) {
    if (resolve_path_nocase(game_dir, fmt::format("etappe{}.{}", stage, ext)).empty()) return false;
  }
  if (!tables.track(track).chase) return true;
  // A chase is raced once some tour character has reached it.
  const auto& tour = tables.tour_tracks;
  // A chase absent from the tour list gets position tour.size(). For example, a chase at tour
  // position 2 is open once any record has stage 2 or more. A player with no records never opens a
  // chase.
  const auto position = static_cast<std::int64_t>(std::find(tour.begin(), tour.end(), track) - tour.begin());
  const auto& progress = player.progress;
  return std::any_of(progress.begin(), progress.end(),
                     [&](const TourProgress& p) { return static_cast<std::int64_t>(p.stage) >= position; });
}

void update_quick_race_next_button(const ScreenParts& sp) { set_quick_race_next(sp, current_track_files_present(sp)); }

void show_quick_race_track(const ScreenParts& sp) {
  // The Next button first: with no tracks or characters it stays disabled.
  const bool present = current_track_files_present(sp);
  set_quick_race_next(sp, present);
  const auto& tracks = sp.data.tables.quick_tracks;
  if (tracks.empty()) return;
  const std::int32_t t = current_entry(tracks, sp.selection.quick_track);
  const TrackInfo& info = sp.data.tables.track(t);
  Form& form = sp.view.forms[slot_number(FormSlot::QuickRace)];
  set_form_image(sp.view, sp.data.res, slot_number(FormSlot::QuickRace), "imgTrackName", numbered("trname", t, ".tga"));
  set_caption(form, "lblType", info.type);
  format_best_time(sp.view, sp.data.menu_ini, sp.files.user_ini, slot_number(FormSlot::QuickRace), t);
  // The locked label shows when the track's files are missing or the chase is not reached, with
  // menu string 7 for a chase and 2 otherwise.
  if (Widget* w = form.widget("lblLocked")) {
    w->visible = !present;
    w->caption = menu_string(sp.data.menu_ini, info.chase ? "7" : "2", "");
  }
  // The preview picture is chosen by track and preview_frame, for example track 4 and frame 1 give
  // "qtc04_01.tga".
  set_form_image(sp.view, sp.data.res, slot_number(FormSlot::QuickRace), "imgTrack1",
                 fmt::format("qtc{:02}_{:02}.tga", t, sp.timers.preview_frame));
  set_visible(form, "imgTrack2", false);
}

void show_quick_race_character(const ScreenParts& sp) {
  update_quick_race_next_button(sp);
  const auto& chars = sp.data.tables.quick_chars;
  if (chars.empty()) return;
  const std::int32_t c = current_entry(chars, sp.selection.quick_char);
  const CharacterInfo& info = sp.data.tables.character(c);
  Form& form = sp.view.forms[slot_number(FormSlot::QuickRace)];
  set_form_image(sp.view, sp.data.res, slot_number(FormSlot::QuickRace), "imgCharName", numbered("chara_", c, ".tga"));
  set_form_image(sp.view, sp.data.res, slot_number(FormSlot::QuickRace), "imgItem", numbered("qr_CH", c, ".tga"));
  rebuild_spec_sprites(form, sp.data.res, info);
  if (Widget* w = form.widget("lblCharLocked")) {
    // Shown, with the character's lockedtext, when the same rule that disables Next refuses this
    // character.
    w->visible = !quick_char_allowed(sp.data, sp.selection.player, sp.selection.quick_char % chars.size());
    w->caption = info.lockedtext;
  }
}

void show_character_screen(const ScreenParts& sp) {
  const std::int32_t c = current_entry(sp.data.tables.tour_chars, sp.selection.tour_char);
  const CharacterInfo& info = sp.data.tables.character(c);
  Form& form = sp.view.forms[slot_number(FormSlot::Character)];
  set_form_image(sp.view, sp.data.res, slot_number(FormSlot::Character), "imgItemName", numbered("chara_", c, ".tga"));
  set_form_image(sp.view, sp.data.res, slot_number(FormSlot::Character), "imgItem", numbered("ch_", c, ".tga"));
  set_text_block(form.widgets, info.story);
  rebuild_spec_sprites(form, sp.data.res, info);
}

void show_current_character(const ScreenParts& sp, MenuSounds& sounds) {
  const std::int32_t c = current_entry(sp.data.tables.tour_chars, sp.selection.tour_char);
  const TourProgress& r = shown_progress(sp.selection);
  Form& form = sp.view.forms[slot_number(FormSlot::CurrentChar)];
  set_form_image(sp.view, sp.data.res, slot_number(FormSlot::CurrentChar), "imgItemName",
                 numbered("chara_", c, ".tga"));
  set_form_image(sp.view, sp.data.res, slot_number(FormSlot::CurrentChar), "imgItem", numbered("ch_", c, ".tga"));
  // Money and markers come from the shown record, so a player without records shows 0 and no
  // markers.
  set_caption(form, "lblPoints", std::to_string(r.money));
  // One marker per stage already passed.
  form.overlays.clear();
  if (const auto grid = dot_grid(form, "lblAncTrackInd00", "lbsRplHvqzmTrj66")) {
    const SharedImage marker = sp.data.res.picture("butbigci.tga");
    // The marker count is stage limited to the number of tour tracks, and a negative stage gives
    // none. For example, stage 3 with eight tracks draws markers at columns 0..2.
    const std::int64_t m =
        std::min<std::int64_t>(static_cast<std::int64_t>(sp.data.tables.tour_tracks.size()), r.stage);
    for (std::int64_t k = 0; k < m; ++k) grid->add(form, marker, k, 0);
  }
  // When play_voice_variant reports failure, aud3.wav is tried, and a failure of that is ignored.
  if (!play_voice_variant(sounds, sp.data.res.source, "aud", 3))
    (void)play_voice(sounds, sp.data.res.source, "aud3.wav");
  sp.view.screen = kCurrentCharScreen;
}

void select_tour_track(MenuSelection& selection, const GameTables& tables, const Switches& switches) {
  const auto n = static_cast<std::int64_t>(tables.tour_tracks.size());
  // Without tour tracks the selection is pinned at 0.
  if (n == 0) {
    selection.tour_track = 0;
    return;
  }
  // A test aid: start the tour at another track. Only the selection
  // changes; the stored progress stays as it is.
  if (const auto& start = switches.tour_start) {
    selection.tour_track =
        static_cast<std::uint64_t>(std::clamp<std::int64_t>(parse_int(*start).value_or(0), 0, n - 1));
    return;
  }
  const std::int64_t s = shown_progress(selection).stage;
  // A stage outside 0..n-1 means no next track to qualify on. For example, with eight tracks,
  // stage 8 returns to saved_tour_track clamped into 0..7.
  if (s >= n || s < 0) {
    // The tour is over: back at the track last chosen.
    selection.tour_track =
        static_cast<std::uint64_t>(std::clamp<std::int64_t>(selection.player.saved_tour_track, 0, n - 1));
  } else {
    selection.tour_track = static_cast<std::uint64_t>(s);
  }
}

void show_tour_track_screen(const ScreenParts& sp) {
  const std::int32_t t = current_entry(sp.data.tables.tour_tracks, sp.selection.tour_track);
  const TrackInfo& info = sp.data.tables.track(t);
  // A negative stage counts as 0, so at least the first track stays reachable.
  const std::int64_t s = std::max(shown_progress(sp.selection).stage, 0);
  const auto n = static_cast<std::int64_t>(sp.data.tables.tour_tracks.size());
  Form& form = sp.view.forms[slot_number(FormSlot::Track)];
  set_form_image(sp.view, sp.data.res, slot_number(FormSlot::Track), "imgTrackName", numbered("trname", t, ".tga"));
  set_form_image(sp.view, sp.data.res, slot_number(FormSlot::Track), "imgTrack1",
                 fmt::format("ttc{:02}_{:02}.tga", t, sp.timers.preview_frame));
  set_form_image(sp.view, sp.data.res, slot_number(FormSlot::Track), "imgItem", "brelk.tga");
  set_visible(form, "imgItem", !info.chase);
  set_form_image(sp.view, sp.data.res, slot_number(FormSlot::Track), "imgShadow", "shadow.tga");
  set_visible(form, "imgShadow", info.chase != 0);
  set_visible(form, "imgTrack2", false);
  set_caption(form, "lblType", info.type);
  set_text_block(form.widgets, info.story);
  std::string qualify;
  if (!info.chase) {
    // The difficulty is clamped to 0..2 to index qualify_position. The zero-based position q is
    // looked up as ordinal key q+1 and put into menu string 14. For example, q = 2 reads
    // ordinalnumbers key "3".
    const std::int64_t q = info.qualify_position[static_cast<std::size_t>(std::clamp(sp.selection.difficulty, 0, 2))];
    qualify = fill_template(menu_string(sp.data.menu_ini, "14", ""),
                            sp.data.menu_ini.get_string("ordinalnumbers", std::to_string(q + 1), ""));
  }
  set_caption(form, "lblQualify", std::move(qualify));
  // Markers on the stages passed and on the track shown.
  form.overlays.clear();
  if (const auto grid = dot_grid(form, "lblAncTrackInd00", "lbsRplHvqzmTrj66")) {
    const SharedImage marker = sp.data.res.picture("redin_up.tga");
    for (std::int64_t k = 0; k < n; ++k) {
      // Markers go on every stage passed and on the shown track. For example, s = 3 with track 5
      // shown marks columns 0, 1, 2 and 5.
      if (k < s || static_cast<std::uint64_t>(k) == sp.selection.tour_track) grid->add(form, marker, k, 0);
    }
  }
  set_visible(form, "btnPrevTrack", sp.selection.tour_track != 0);
  // Next shows only while the shown track lies before min(stage, last track). For example, s = 3
  // with eight tracks shows it on tracks 0..2; with no tracks last_reachable is -1 and it stays
  // hidden.
  const std::int64_t last_reachable = std::min(s, n - 1);
  set_visible(form, "btnNextTrack",
              last_reachable >= 0 && sp.selection.tour_track < static_cast<std::uint64_t>(last_reachable));
  format_best_time(sp.view, sp.data.menu_ini, sp.files.user_ini, slot_number(FormSlot::Track), t);
  set_visible(form, "imgFocus", false);
  // Restarted on every show, so switching tracks delays the track voice again.
  sp.timers.track_voice_timer = kTrackVoiceDelay;
}

void show_garage(const ScreenParts& sp) {
  const std::uint64_t i = sp.selection.tune_up;
  const TourProgress& r = shown_progress(sp.selection);
  const CharacterInfo& character =
      sp.data.tables.character(current_entry(sp.data.tables.tour_chars, sp.selection.tour_char));
  const auto& items = sp.data.tables.tune_ups;
  // A tune_up index past the table shows empty text and price 0.
  const TuneUpInfo* u = i < items.size() ? &items[i] : nullptr;
  Form& form = sp.view.forms[slot_number(FormSlot::Garage)];
  set_form_image(sp.view, sp.data.res, slot_number(FormSlot::Garage), "imgItemName",
                 numbered("tune_", static_cast<std::int64_t>(i), ".tga"));
  set_form_image(sp.view, sp.data.res, slot_number(FormSlot::Garage), "imgItem",
                 numbered("tuneup", static_cast<std::int64_t>(i), ".tga"));
  set_text_block(form.widgets, u ? u->text : std::string());
  set_caption(form, "lblPoints", std::to_string(r.money));
  set_caption(form, "lblPrice",
              fill_template(menu_string(sp.data.menu_ini, "13", "%s"), std::to_string(u ? u->price : 0)));

  // Ratings owned with the tune-ups bought, and what the shown one adds.
  std::int64_t owned[4] = {character.speed, character.accell, character.handling, character.brakes};
  // Only the first four items, the ones before turbo oil, add to the ratings, and only those
  // bought.
  const std::size_t bought_items = std::min<std::size_t>(items.size(), 4);
  for (std::size_t k = 0; k < bought_items; ++k) {
    if (!r.tuneups[k]) continue;
    owned[0] += items[k].speed_gain;
    owned[1] += items[k].accell_gain;
    owned[2] += items[k].handling_gain;
    owned[3] += items[k].brakes_gain;
  }
  std::int64_t gain[4] = {};
  // Extra marks show only for a non-oil item not yet bought; a bought one is already in owned.
  if (i < kTurboOilItem && u && !r.tuneups[i]) {
    gain[0] = u->speed_gain;
    gain[1] = u->accell_gain;
    gain[2] = u->handling_gain;
    gain[3] = u->brakes_gain;
  }
  form.overlays.clear();
  const auto grid = dot_grid(form, "lblAncInd00", "lblAncInd01", "lblAncInd10");
  for (std::int64_t row = 0; row < 4; ++row) push_spec_bar(grid, form, sp.data.res, row, owned[row], gain[row]);
  // Turbo oil 0..100 as 0..9 dots, rounded.
  const std::int64_t oil_dots = (static_cast<std::int64_t>(r.turbo_oil) * 9 + 50) / 100;
  push_spec_bar(grid, form, sp.data.res, 4, oil_dots, i == kTurboOilItem ? 1 : 0);

  // Oil can be bought while below 100 and other items until bought; an index past oil leaves the
  // button as it was.
  if (Widget* w = form.widget("btnBuyTuneUp")) {
    if (i == kTurboOilItem) {
      w->enabled = r.turbo_oil < 100;
    } else if (i < kTurboOilItem) {
      w->enabled = !r.tuneups[i];
    }
  }
}

}  // namespace torvane
