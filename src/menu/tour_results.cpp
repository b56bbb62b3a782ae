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
constexpr ResultScreen kQualified{11, 10};
constexpr ResultScreen kWon{12, 11};
constexpr ResultScreen kLost{13, 12};
constexpr ResultScreen kChaseWon{14, 13};
constexpr ResultScreen kChaseLost{15, 14};
constexpr std::int32_t kWinNormalSlot = kWon.slot;

std::string numbered(std::string_view prefix, std::int32_t n, std::string_view suffix) {
  return fmt::format("{}{:02}{}", prefix, n, suffix);
}

// The picture of the track's name and the screen's main picture.
void set_result_pictures(MenuApp& app, std::int32_t slot, std::int32_t track, const std::string& item) {
  set_form_image(app, slot, "imgTrackName", numbered("trname", track, ".tga"));
  set_form_image(app, slot, "imgItem", item);
}

// The screen after a race: its pictures, text and voices.
void show_result_screen(MenuApp& app, std::int32_t track, const TrackInfo& info, std::int32_t character,
                        const RaceResult& result, bool won) {
  const bool finished = result.finished != 0;
  if (info.chase) {
    const ResultScreen s = finished ? kChaseWon : kChaseLost;
    set_result_pictures(app, s.slot, track, finished ? "copangry.tga" : "cophappy.tga");
    set_text_block(app.forms[static_cast<std::size_t>(s.slot)].widgets, finished ? info.wintext : info.losetext);
    (void)play_voice_variant(app.sounds, finished ? "CDW05_" : "CDL05_", track);
    app.screen = s.screen;
    return;
  }
  if (won) {
    set_result_pictures(app, kWon.slot, track, numbered("win_ch", character, ".tga"));
    Form& form = app.forms[kWon.slot];
    set_text_block(form.widgets, info.wintext);
    if (Widget* bonus = form.widget("lblBonus")) bonus->visible = false;
    (void)play_voice_variant(app.sounds, "CDW", character);
    queue_voice_cue(app, "CDW07_", track, kWon.screen);
    app.screen = kWon.screen;
    return;
  }
  if (app.qualified) {
    // The winner's pictures and voice, not the player's.
    const std::int32_t winner = result.rows.empty() ? character : result.rows.front().car;
    set_result_pictures(app, kQualified.slot, track, numbered("win_ch", winner, ".tga"));
    set_form_image(app, kQualified.slot, "imgWinnerName", numbered("chara_", winner, ".tga"));
    set_text_block(app.forms[kQualified.slot].widgets, info.qualifytext);
    (void)play_voice_variant(app.sounds, "CDW", winner);
    queue_voice_cue(app, "CDQ07_", track, kQualified.screen);
    app.screen = kQualified.screen;
    return;
  }
  set_result_pictures(app, kLost.slot, track, numbered("los_ch", character, ".tga"));
  set_text_block(app.forms[kLost.slot].widgets, info.losetext);
  (void)play_voice_variant(app.sounds, "CDL", character);
  queue_voice_cue(app, "CDL07_", track, kLost.screen);
  app.screen = kLost.screen;
}

// The character's film centred between the final screen's two anchors, or
// the character's win picture where the won screen shows it.
void show_final_picture(MenuApp& app, std::int32_t character) {
  Form& final_form = app.forms[kWinFinalSlot];
  final_form.overlays.clear();
  app.film_overlay.reset();
  const std::string film = resolve_path_nocase(app.menu_dir, numbered("CH", character, ".avi"));
  app.film_open = !film.empty() && app.film.open(film);
  const Widget* top_left = final_form.widget("lblAncTopLeft");
  const Widget* bottom_right = final_form.widget("lblAncBottomRight");
  if (top_left && bottom_right && app.film_open) {
    app.film_start_tick = Platform::ticks();
    auto picture = std::make_shared<Image>();
    app.film.decode_frame(0, *picture);
    const std::int64_t x = (static_cast<std::int64_t>(top_left->x) + bottom_right->x - app.film.width) / 2;
    const std::int64_t y = (static_cast<std::int64_t>(top_left->y) + bottom_right->y - app.film.height) / 2;
    app.film_overlay = final_form.overlays.size();
    final_form.overlays.push_back({std::move(picture), clamp_to_i32(x), clamp_to_i32(y)});
    return;
  }
  if (const Widget* item = app.forms[kWinNormalSlot].widget("imgItem")) {
    final_form.overlays.push_back({app.res.images.get(numbered("win_ch", character, ".tga")), item->x, item->y});
  }
}

}  // namespace

TourProgress* current_tour_progress(MenuApp& app) {
  std::vector<TourProgress>& progress = app.player.progress;
  return progress.empty() ? nullptr : &progress[app.tour_char % progress.size()];
}

void apply_tour_result(MenuApp& app, std::int32_t track, const TrackInfo& info, std::int32_t character,
                       const RaceResult& result) {
  const std::int32_t place = result.place;
  const std::int64_t ahead = std::max(place, 1) - 1;  // cars ahead of the player
  const std::int32_t qualify_position = info.qualify_position[static_cast<std::size_t>(std::clamp(app.difficulty, 0, 2))];
  const bool chase = info.chase != 0;
  const bool finished = result.finished != 0;
  const bool won = !chase && finished && place < 2;
  app.qualified = chase ? finished : finished && ahead <= qualify_position;

  TourProgress* p = current_tour_progress(app);
  if (finished && p) {
    std::fill(p->tuneups.begin(), p->tuneups.begin() + 4, std::uint8_t{0});
    p->money = result.money;
    p->turbo_oil = truncate_to_i32(result.turbo_charge);
    // Only a race on the character's next track moves the tour on; the
    // stage read from the file is compared as a wide signed number.
    if (app.qualified && std::cmp_equal(p->stage, app.tour_track)) {
      p->stage = clamp_to_i32(static_cast<std::int64_t>(p->stage) + 1);
      app.tour_finished = std::cmp_greater_equal(p->stage, app.tables.tour_tracks.size());
      if (app.tour_finished && chase) app.unlock_pending = 1;
    }
    if (won) {
      const std::int32_t bonus = app.static_ini.get_int("GAMEVALUES", "FirstPlaceBonus", kDefaultFirstPlaceBonus);
      p->money = clamp_to_i32(static_cast<std::int64_t>(p->money) + bonus);
    }
  }
  app.player.saved_tour_track = static_cast<std::int32_t>(app.tour_track);
  save_current_player(app);
  show_result_screen(app, track, info, character, result, won);
}

void act_result_next(MenuApp& app) {
  const TourProgress* p = current_tour_progress(app);
  if (!p) return;
  const std::size_t tracks = app.tables.tour_tracks.size();
  const auto stage = static_cast<std::uint64_t>(static_cast<std::uint32_t>(p->stage));
  app.tour_track = tracks == 0 ? 0 : std::min<std::uint64_t>(stage, tracks - 1);
  if (!app.tour_finished) {
    app.intro_timer = kTrackIntroSeconds;
    (void)play_voice(app.sounds, "nexttr.wav");
    app.screen = kTrackIntroScreen;
    return;
  }
  app.tour_finished = 0;
  const std::int32_t character = current_entry(app.tables.tour_chars, app.tour_char);
  show_final_picture(app, character);
  set_text_block(app.forms[kWinFinalSlot].widgets, app.tables.character(character).winracetext);
  app.final_step = 0;
  app.screen = kTourFinalScreen;
}

void act_final_next(MenuApp& app) {
  app.final_step = 3;
  if (app.player.unlocked) {
    show_character_screen(app);
    app.screen = kCharacterScreen;
    return;
  }
  app.quick_race = 1;
  Form& main = app.forms[kMainScreen];
  if (Widget* w = main.widget("optQuickRace")) w->checked = true;
  if (Widget* w = main.widget("optTour")) w->checked = false;
  set_form_image(app, kMainScreen, "imgItem", "quick.tga");
  app.screen = kQuickRaceScreen;
}

}  // namespace torvane
