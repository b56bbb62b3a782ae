#include "menu/tour_results.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <utility>

#include "menu/form_slots.h"
#include "menu/menu_app.h"
#include "menu/players_ui.h"
#include "menu/screens.h"
#include "menu/voices.h"
#include "res/files.h"
#include "res/numbers.h"

namespace torvane {

namespace {

constexpr std::int32_t kDefaultFirstPlaceBonus = 2500;
constexpr float kTrackIntroSeconds = 3.5f;

// The result screens: screen state and form slot.
struct ResultScreen {
  std::uint8_t screen;
  std::int32_t slot;
};
constexpr ResultScreen kQualified{kQualifiedScreen, slot_number(FormSlot::Qualify)};
constexpr ResultScreen kWon{kWonScreen, slot_number(FormSlot::WinNormal)};
constexpr ResultScreen kLost{kLostScreen, slot_number(FormSlot::LoseNormal)};
constexpr ResultScreen kChaseWon{kChaseWonScreen, slot_number(FormSlot::WinChase)};
constexpr ResultScreen kChaseLost{kChaseLostScreen, slot_number(FormSlot::LoseChase)};

std::string numbered(std::string_view prefix, std::int32_t n, std::string_view suffix) {
  return fmt::format("{}{:02}{}", prefix, n, suffix);
}

// The picture of the track's name and the screen's main picture.
void set_result_pictures(MenuApp& app, std::int32_t slot, std::int32_t track, const std::string& item) {
  set_form_image(app.view, app.data.res, slot, "imgTrackName", numbered("trname", track, ".tga"));
  set_form_image(app.view, app.data.res, slot, "imgItem", item);
}

// The screen after a race: its pictures, text and voices.
void show_result_screen(MenuApp& app, std::int32_t track, const TrackInfo& info, std::int32_t character,
                        const RaceResult& result, bool won) {
  const bool finished = result.finished != 0;
  if (info.chase) {
    const ResultScreen s = finished ? kChaseWon : kChaseLost;
    set_result_pictures(app, s.slot, track, finished ? "copangry.tga" : "cophappy.tga");
    set_text_block(app.view.forms[static_cast<std::size_t>(s.slot)].widgets, finished ? info.wintext : info.losetext);
    (void)play_voice_variant(app.audio.sounds, finished ? "CDW05_" : "CDL05_", track);
    app.view.screen = s.screen;
    return;
  }
  if (won) {
    set_result_pictures(app, kWon.slot, track, numbered("win_ch", character, ".tga"));
    Form& form = app.view.forms[kWon.slot];
    set_text_block(form.widgets, info.wintext);
    if (Widget* bonus = form.widget("lblBonus")) bonus->visible = false;
    (void)play_voice_variant(app.audio.sounds, "CDW", character);
    queue_voice_cue(app.audio, "CDW07_", track, kWon.screen);
    app.view.screen = kWon.screen;
    return;
  }
  if (app.selection.qualified) {
    // The winner's pictures and voice, not the player's.
    const std::int32_t winner = result.rows.empty() ? character : result.rows.front().car;
    set_result_pictures(app, kQualified.slot, track, numbered("win_ch", winner, ".tga"));
    set_form_image(app.view, app.data.res, kQualified.slot, "imgWinnerName", numbered("chara_", winner, ".tga"));
    set_text_block(app.view.forms[kQualified.slot].widgets, info.qualifytext);
    (void)play_voice_variant(app.audio.sounds, "CDW", winner);
    queue_voice_cue(app.audio, "CDQ07_", track, kQualified.screen);
    app.view.screen = kQualified.screen;
    return;
  }
  set_result_pictures(app, kLost.slot, track, numbered("los_ch", character, ".tga"));
  set_text_block(app.view.forms[kLost.slot].widgets, info.losetext);
  (void)play_voice_variant(app.audio.sounds, "CDL", character);
  queue_voice_cue(app.audio, "CDL07_", track, kLost.screen);
  app.view.screen = kLost.screen;
}

// The character's film centred between the final screen's two anchors, or
// the character's win picture where the won screen shows it.
void show_final_picture(MenuApp& app, std::int32_t character) {
  Form& final_form = app.view.forms[slot_number(FormSlot::WinFinal)];
  final_form.overlays.clear();
  app.media.film_overlay.reset();
  const std::string film = resolve_path_nocase(app.files.menu_dir, numbered("CH", character, ".avi"));
  app.media.film_open = !film.empty() && app.media.film.open(film);
  const Widget* top_left = final_form.widget("lblAncTopLeft");
  const Widget* bottom_right = final_form.widget("lblAncBottomRight");
  if (top_left && bottom_right && app.media.film_open) {
    app.media.film_start_tick = Platform::ticks();
    auto picture = std::make_shared<Image>();
    app.media.film.decode_frame(0, *picture);
    const std::int64_t x = (static_cast<std::int64_t>(top_left->x) + bottom_right->x - app.media.film.width) / 2;
    const std::int64_t y = (static_cast<std::int64_t>(top_left->y) + bottom_right->y - app.media.film.height) / 2;
    app.media.film_overlay = final_form.overlays.size();
    final_form.overlays.push_back({std::move(picture), clamp_to_i32(x), clamp_to_i32(y)});
    return;
  }
  if (const Widget* item = app.view.forms[slot_number(FormSlot::WinNormal)].widget("imgItem")) {
    final_form.overlays.push_back({app.data.res.images.get(numbered("win_ch", character, ".tga")), item->x, item->y});
  }
}

}  // namespace

void apply_tour_result(MenuApp& app, std::int32_t track, const TrackInfo& info, std::int32_t character,
                       const RaceResult& result) {
  const std::int32_t place = result.place;
  const std::int64_t ahead = std::max(place, 1) - 1;  // cars ahead of the player
  const std::int32_t qualify_position = info.qualify_position[static_cast<std::size_t>(std::clamp(app.selection.difficulty, 0, 2))];
  const bool chase = info.chase != 0;
  const bool finished = result.finished != 0;
  const bool won = !chase && finished && place < 2;
  app.selection.qualified = chase ? finished : finished && ahead <= qualify_position;

  TourProgress* p = current_progress(app.selection);
  if (finished && p) {
    std::fill(p->tuneups.begin(), p->tuneups.begin() + 4, std::uint8_t{0});
    p->money = result.money;
    p->turbo_oil = truncate_to_i32(result.turbo_charge);
    // Only a race on the character's next track moves the tour on; the
    // stage read from the file is compared as a wide signed number.
    if (app.selection.qualified && std::cmp_equal(p->stage, app.selection.tour_track)) {
      p->stage = clamp_to_i32(static_cast<std::int64_t>(p->stage) + 1);
      app.selection.tour_finished = std::cmp_greater_equal(p->stage, app.data.tables.tour_tracks.size());
      if (app.selection.tour_finished && chase) app.selection.unlock_pending = 1;
    }
    if (won) {
      const std::int32_t bonus = app.data.static_ini.get_int("GAMEVALUES", "FirstPlaceBonus", kDefaultFirstPlaceBonus);
      p->money = clamp_to_i32(static_cast<std::int64_t>(p->money) + bonus);
    }
  }
  app.selection.player.saved_tour_track = static_cast<std::int32_t>(app.selection.tour_track);
  save_current_player(player_parts(app));
  show_result_screen(app, track, info, character, result, won);
}

void act_result_next(MenuApp& app) {
  const TourProgress* p = current_progress(app.selection);
  if (!p) return;
  const std::size_t tracks = app.data.tables.tour_tracks.size();
  const auto stage = static_cast<std::uint64_t>(static_cast<std::uint32_t>(p->stage));
  app.selection.tour_track = tracks == 0 ? 0 : std::min<std::uint64_t>(stage, tracks - 1);
  if (!app.selection.tour_finished) {
    app.timers.intro_timer = kTrackIntroSeconds;
    (void)play_voice(app.audio.sounds, "nexttr.wav");
    app.view.screen = kTrackIntroScreen;
    return;
  }
  app.selection.tour_finished = 0;
  const std::int32_t character = current_entry(app.data.tables.tour_chars, app.selection.tour_char);
  show_final_picture(app, character);
  set_text_block(app.view.forms[slot_number(FormSlot::WinFinal)].widgets, app.data.tables.character(character).winracetext);
  app.timers.final_step = 0;
  app.view.screen = kTourFinalScreen;
}

void act_final_next(MenuApp& app) {
  app.timers.final_step = 3;
  if (app.selection.player.unlocked) {
    show_character_screen(screen_parts(app));
    app.view.screen = kCharacterScreen;
    return;
  }
  app.selection.quick_race = 1;
  Form& main = app.view.forms[kMainScreen];
  if (Widget* w = main.widget("optQuickRace")) w->checked = true;
  if (Widget* w = main.widget("optTour")) w->checked = false;
  set_form_image(app.view, app.data.res, kMainScreen, "imgItem", "quick.tga");
  app.view.screen = kQuickRaceScreen;
}

}  // namespace torvane
