#include "menu/screens.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "menu/form_slots.h"
#include "menu/high_score_dialog.h"
#include "menu/menu_app.h"
#include "menu/voices.h"
#include "res/files.h"
#include "res/numbers.h"

namespace torvane {

namespace {

constexpr std::int64_t kMaxDots = 9;
constexpr std::size_t kTurboOilItem = 4;
constexpr float kTrackVoiceDelay = 1.5f;

// A numbered picture name: the number with at least two digits.
std::string numbered(std::string_view prefix, std::int64_t n, std::string_view suffix) {
  return fmt::format("{}{:02}{}", prefix, n, suffix);
}

std::string menu_string(const MenuApp& app, std::string_view key, std::string_view def) {
  return app.data.menu_ini.get_string("MENUSTRINGS", key, def);
}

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
  std::int64_t x0 = 0, y0 = 0, dx = 0, dy = 0;

  void add(Form& form, const SharedImage& image, std::int64_t column, std::int64_t row) const {
    form.overlays.push_back({image, clamp_to_i32(x0 + column * dx), clamp_to_i32(y0 + row * dy)});
  }
};

std::optional<DotGrid> dot_grid(const Form& form, std::string_view first, std::string_view next,
                                std::string_view next_row = {}) {
  const Widget* a = form.widget(first);
  const Widget* b = form.widget(next);
  const Widget* c = next_row.empty() ? nullptr : form.widget(next_row);
  if (!a || !b || (!next_row.empty() && !c)) return std::nullopt;
  DotGrid grid{a->x, a->y, static_cast<std::int64_t>(b->x) - a->x, 0};
  if (c) grid.dy = static_cast<std::int64_t>(c->y) - a->y;
  return grid;
}

// The character's four ratings as rows of dots (at most nine each).
void rebuild_spec_sprites(Form& form, MenuResources& res, const CharacterInfo& character) {
  form.overlays.clear();
  const auto grid = dot_grid(form, "lblAncInd00", "lblAncInd01", "lblAncInd10");
  if (!grid) return;
  const SharedImage dot = res.picture("redin_up.tga");
  const std::int32_t ratings[] = {character.speed, character.accell, character.handling, character.brakes};
  for (std::int64_t row = 0; row < 4; ++row) {
    const std::int64_t n = std::min<std::int64_t>(ratings[row], kMaxDots);
    for (std::int64_t m = 0; m < n; ++m) grid->add(form, dot, m, row);
  }
}

// One garage row: the owned points, with the points the shown tune-up
// would add (or take away) marked.
void push_spec_bar(const std::optional<DotGrid>& grid, MenuApp& app, std::int64_t row, std::int64_t owned,
                   std::int64_t gain) {
  if (!grid) return;
  Form& form = app.view.forms[slot_number(FormSlot::Garage)];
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
    grid->add(form, app.data.res.picture(picture), k - 1, row);
  }
}

// Steps 1 to 3 of the Next button's rule for a quick-race character index:
// the download character needs its film, the locked one the unlock.
bool quick_char_allowed(const MenuApp& app, std::uint64_t index) {
  const GameTables& t = app.data.tables;
  if (t.download_char >= 0 && index == static_cast<std::uint64_t>(t.download_char)) {
    const IniLine* line = app.data.anim_ini.find(t.download_section, "Count");
    const std::optional<std::int32_t> count = line ? parse_int(line->value) : std::nullopt;
    return count && *count > 0;
  }
  if (t.locked_char >= 0 && index == static_cast<std::uint64_t>(t.locked_char)) return app.selection.player.unlocked != 0;
  return true;
}

// The Next button's state with the track's files already looked at.
void set_quick_race_next(MenuApp& app, bool files_present) {
  const GameTables& t = app.data.tables;
  bool allowed = !t.quick_tracks.empty() && !t.quick_chars.empty() && files_present;
  if (allowed) allowed = quick_char_allowed(app, app.selection.quick_char % t.quick_chars.size());
  set_enabled(app.view.forms[slot_number(FormSlot::QuickRace)], "btnNext", allowed);
}

bool current_track_files_present(MenuApp& app) {
  const auto& tracks = app.data.tables.quick_tracks;
  return !tracks.empty() && track_files_present(app, app.selection.quick_track % tracks.size());
}

// The progress shown when the player has none (no tour characters).
const TourProgress& shown_progress(MenuApp& app) {
  static const TourProgress kNone;
  const TourProgress* r = current_progress(app.selection);
  return r ? *r : kNone;
}

}  // namespace

std::string fill_template(std::string_view format, std::string_view value) {
  const auto at = format.find("%s");
  if (at == std::string_view::npos) return std::string(value);
  std::string text(format);
  text.replace(at, 2, value);
  return text;
}

TourProgress* current_progress(MenuSelection& selection) {
  std::vector<TourProgress>& progress = selection.player.progress;
  return progress.empty() ? nullptr : &progress[selection.tour_char % progress.size()];
}

void set_text_block(std::vector<Widget>& widgets, std::string_view text) {
  for (Widget& w : widgets) {
    if (w.name != "lblTextBlock") continue;
    w.caption = std::string(text);
    w.word_wrap = true;
    return;
  }
}

void show_difficulty_screen(MenuApp& app) {
  Form& form = app.view.forms[slot_number(FormSlot::Difficulty)];
  static constexpr const char* kOptions[] = {"optEasy", "optMedium", "optHard"};
  for (std::int32_t d = 0; d < 3; ++d) {
    if (Widget* w = form.widget(kOptions[d])) w->checked = app.selection.difficulty == d;
  }
  set_form_image(app.view, app.data.res, slot_number(FormSlot::Difficulty), "imgItem", numbered("diffic", app.selection.difficulty, ".tga"));
  set_form_image(app.view, app.data.res, slot_number(FormSlot::Difficulty), "imgItemName", app.selection.quick_race ? "headquic.tga" : "headtour.tga");
}

bool track_files_present(MenuApp& app, std::size_t index) {
  const std::int32_t track = app.data.tables.quick_tracks[index];
  const std::int32_t stage = app.data.tables.track(track).index_in_game;
  for (const char* ext : {"cmp", "dmp", "ini", "omp", "pmp", "pth", "rmp"}) {
    if (resolve_path_nocase(app.files.game_dir, fmt::format("etappe{}.{}", stage, ext)).empty()) return false;
  }
  if (!app.data.tables.track(track).chase) return true;
  // A chase is raced once some tour character has reached it.
  const auto& tour = app.data.tables.tour_tracks;
  const auto position = static_cast<std::int64_t>(std::find(tour.begin(), tour.end(), track) - tour.begin());
  const auto& progress = app.selection.player.progress;
  return std::any_of(progress.begin(), progress.end(),
                     [&](const TourProgress& p) { return static_cast<std::int64_t>(p.stage) >= position; });
}

void update_quick_race_next_button(MenuApp& app) { set_quick_race_next(app, current_track_files_present(app)); }

void show_quick_race_track(MenuApp& app) {
  // The Next button first: with no tracks or characters it stays disabled.
  const bool present = current_track_files_present(app);
  set_quick_race_next(app, present);
  const auto& tracks = app.data.tables.quick_tracks;
  if (tracks.empty()) return;
  const std::int32_t t = current_entry(tracks, app.selection.quick_track);
  const TrackInfo& info = app.data.tables.track(t);
  Form& form = app.view.forms[slot_number(FormSlot::QuickRace)];
  set_form_image(app.view, app.data.res, slot_number(FormSlot::QuickRace), "imgTrackName", numbered("trname", t, ".tga"));
  set_caption(form, "lblType", info.type);
  format_best_time(app, slot_number(FormSlot::QuickRace), t);
  if (Widget* w = form.widget("lblLocked")) {
    w->visible = !present;
    w->caption = menu_string(app, info.chase ? "7" : "2", "");
  }
  set_form_image(app.view, app.data.res, slot_number(FormSlot::QuickRace), "imgTrack1", fmt::format("qtc{:02}_{:02}.tga", t, app.timers.preview_frame));
  set_visible(form, "imgTrack2", false);
}

void show_quick_race_character(MenuApp& app) {
  update_quick_race_next_button(app);
  const auto& chars = app.data.tables.quick_chars;
  if (chars.empty()) return;
  const std::int32_t c = current_entry(chars, app.selection.quick_char);
  const CharacterInfo& info = app.data.tables.character(c);
  Form& form = app.view.forms[slot_number(FormSlot::QuickRace)];
  set_form_image(app.view, app.data.res, slot_number(FormSlot::QuickRace), "imgCharName", numbered("chara_", c, ".tga"));
  set_form_image(app.view, app.data.res, slot_number(FormSlot::QuickRace), "imgItem", numbered("qr_CH", c, ".tga"));
  rebuild_spec_sprites(form, app.data.res, info);
  if (Widget* w = form.widget("lblCharLocked")) {
    w->visible = !quick_char_allowed(app, app.selection.quick_char % chars.size());
    w->caption = info.lockedtext;
  }
}

void show_character_screen(MenuApp& app) {
  const std::int32_t c = current_entry(app.data.tables.tour_chars, app.selection.tour_char);
  const CharacterInfo& info = app.data.tables.character(c);
  Form& form = app.view.forms[slot_number(FormSlot::Character)];
  set_form_image(app.view, app.data.res, slot_number(FormSlot::Character), "imgItemName", numbered("chara_", c, ".tga"));
  set_form_image(app.view, app.data.res, slot_number(FormSlot::Character), "imgItem", numbered("ch_", c, ".tga"));
  set_text_block(form.widgets, info.story);
  rebuild_spec_sprites(form, app.data.res, info);
}

void show_current_character(MenuApp& app) {
  const std::int32_t c = current_entry(app.data.tables.tour_chars, app.selection.tour_char);
  const TourProgress& r = shown_progress(app);
  Form& form = app.view.forms[slot_number(FormSlot::CurrentChar)];
  set_form_image(app.view, app.data.res, slot_number(FormSlot::CurrentChar), "imgItemName", numbered("chara_", c, ".tga"));
  set_form_image(app.view, app.data.res, slot_number(FormSlot::CurrentChar), "imgItem", numbered("ch_", c, ".tga"));
  set_caption(form, "lblPoints", std::to_string(r.money));
  // One marker per stage already passed.
  form.overlays.clear();
  if (const auto grid = dot_grid(form, "lblAncTrackInd00", "lblAncTrackInd01")) {
    const SharedImage marker = app.data.res.picture("butbigci.tga");
    const std::int64_t m =
        std::min<std::int64_t>(static_cast<std::int64_t>(app.data.tables.tour_tracks.size()), r.stage);
    for (std::int64_t k = 0; k < m; ++k) grid->add(form, marker, k, 0);
  }
  if (!play_voice_variant(app.audio.sounds, app.data.res.source, "aud", 3)) (void)play_voice(app.audio.sounds, app.data.res.source, "aud3.wav");
  app.view.screen = kCurrentCharScreen;
}

void select_tour_track(MenuApp& app) {
  const auto n = static_cast<std::int64_t>(app.data.tables.tour_tracks.size());
  if (n == 0) {
    app.selection.tour_track = 0;
    return;
  }
  // A test aid: start the tour at another track. Only the selection
  // changes; the stored progress stays as it is.
  if (const auto& start = app.data.switches.tour_start) {
    app.selection.tour_track = static_cast<std::uint64_t>(std::clamp<std::int64_t>(parse_int(*start).value_or(0), 0, n - 1));
    return;
  }
  const std::int64_t s = shown_progress(app).stage;
  if (s >= n || s < 0) {
    // The tour is over: back at the track last chosen.
    app.selection.tour_track = static_cast<std::uint64_t>(std::clamp<std::int64_t>(app.selection.player.saved_tour_track, 0, n - 1));
  } else {
    app.selection.tour_track = static_cast<std::uint64_t>(s);
  }
}

void show_tour_track_screen(MenuApp& app) {
  const std::int32_t t = current_entry(app.data.tables.tour_tracks, app.selection.tour_track);
  const TrackInfo& info = app.data.tables.track(t);
  const std::int64_t s = std::max(shown_progress(app).stage, 0);
  const auto n = static_cast<std::int64_t>(app.data.tables.tour_tracks.size());
  Form& form = app.view.forms[slot_number(FormSlot::Track)];
  set_form_image(app.view, app.data.res, slot_number(FormSlot::Track), "imgTrackName", numbered("trname", t, ".tga"));
  set_form_image(app.view, app.data.res, slot_number(FormSlot::Track), "imgTrack1", fmt::format("ttc{:02}_{:02}.tga", t, app.timers.preview_frame));
  set_form_image(app.view, app.data.res, slot_number(FormSlot::Track), "imgItem", "brelk.tga");
  set_visible(form, "imgItem", !info.chase);
  set_form_image(app.view, app.data.res, slot_number(FormSlot::Track), "imgShadow", "shadow.tga");
  set_visible(form, "imgShadow", info.chase != 0);
  set_visible(form, "imgTrack2", false);
  set_caption(form, "lblType", info.type);
  set_text_block(form.widgets, info.story);
  std::string qualify;
  if (!info.chase) {
    const std::int64_t q = info.qualify_position[static_cast<std::size_t>(std::clamp(app.selection.difficulty, 0, 2))];
    qualify = fill_template(menu_string(app, "14", ""),
                            app.data.menu_ini.get_string("ordinalnumbers", std::to_string(q + 1), ""));
  }
  set_caption(form, "lblQualify", std::move(qualify));
  // Markers on the stages passed and on the track shown.
  form.overlays.clear();
  if (const auto grid = dot_grid(form, "lblAncTrackInd00", "lblAncTrackInd01")) {
    const SharedImage marker = app.data.res.picture("redin_up.tga");
    for (std::int64_t k = 0; k < n; ++k) {
      if (k < s || static_cast<std::uint64_t>(k) == app.selection.tour_track) grid->add(form, marker, k, 0);
    }
  }
  set_visible(form, "btnPrevTrack", app.selection.tour_track != 0);
  const std::int64_t last_reachable = std::min(s, n - 1);
  set_visible(form, "btnNextTrack", last_reachable >= 0 && app.selection.tour_track < static_cast<std::uint64_t>(last_reachable));
  format_best_time(app, slot_number(FormSlot::Track), t);
  set_visible(form, "imgFocus", false);
  app.timers.track_voice_timer = kTrackVoiceDelay;
}

void show_garage(MenuApp& app) {
  const std::uint64_t i = app.selection.tune_up;
  const TourProgress& r = shown_progress(app);
  const CharacterInfo& character = app.data.tables.character(current_entry(app.data.tables.tour_chars, app.selection.tour_char));
  const auto& items = app.data.tables.tune_ups;
  const TuneUpInfo* u = i < items.size() ? &items[i] : nullptr;
  Form& form = app.view.forms[slot_number(FormSlot::Garage)];
  set_form_image(app.view, app.data.res, slot_number(FormSlot::Garage), "imgItemName", numbered("tune_", static_cast<std::int64_t>(i), ".tga"));
  set_form_image(app.view, app.data.res, slot_number(FormSlot::Garage), "imgItem", numbered("tuneup", static_cast<std::int64_t>(i), ".tga"));
  set_text_block(form.widgets, u ? u->text : std::string());
  set_caption(form, "lblPoints", std::to_string(r.money));
  set_caption(form, "lblPrice", fill_template(menu_string(app, "13", "%s"), std::to_string(u ? u->price : 0)));

  // Ratings owned with the tune-ups bought, and what the shown one adds.
  std::int64_t owned[4] = {character.speed, character.accell, character.handling, character.brakes};
  const std::size_t bought_items = std::min<std::size_t>(items.size(), 4);
  for (std::size_t k = 0; k < bought_items; ++k) {
    if (!r.tuneups[k]) continue;
    owned[0] += items[k].speed_gain;
    owned[1] += items[k].accell_gain;
    owned[2] += items[k].handling_gain;
    owned[3] += items[k].brakes_gain;
  }
  std::int64_t gain[4] = {};
  if (i < kTurboOilItem && u && !r.tuneups[i]) {
    gain[0] = u->speed_gain;
    gain[1] = u->accell_gain;
    gain[2] = u->handling_gain;
    gain[3] = u->brakes_gain;
  }
  form.overlays.clear();
  const auto grid = dot_grid(form, "lblAncInd00", "lblAncInd01", "lblAncInd10");
  for (std::int64_t row = 0; row < 4; ++row) push_spec_bar(grid, app, row, owned[row], gain[row]);
  // Turbo oil 0..100 as 0..9 dots, rounded.
  const std::int64_t oil_dots = (static_cast<std::int64_t>(r.turbo_oil) * 9 + 50) / 100;
  push_spec_bar(grid, app, 4, oil_dots, i == kTurboOilItem ? 1 : 0);

  if (Widget* w = form.widget("btnBuyTuneUp")) {
    if (i == kTurboOilItem) {
      w->enabled = r.turbo_oil < 100;
    } else if (i < kTurboOilItem) {
      w->enabled = !r.tuneups[i];
    }
  }
}

}  // namespace torvane
